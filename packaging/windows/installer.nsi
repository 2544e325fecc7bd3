; Per-user installer of the desktop shell: no administrator rights, the program in
; %LOCALAPPDATA%\Programs, a Start-menu shortcut and an entry in "Apps & features".
; It makes sure the WebView2 runtime is installed, downloading Microsoft's bootstrapper
; when it is not. Built by the `installer` target, which defines:
;   DEFINES   the generated identity include (defines.nsh)
;   EXE_PATH  the executable to install
;   ICON      the application's icon file
;   OUTFILE   the installer to write
; and, for the packaging tests' stand-in bootstrapper only, TEST_SKIP_SIGNATURE, which
; turns the bootstrapper's signature check off (refused below unless the bootstrapper
; comes from the tests' local server).
;
; Command line, besides NSIS's own /S and /D=<folder>:
;   /LOG=<file>  write the runtime check's steps to <file>
;
; Exit code: 0 installed; 3 installed, but the runtime could not be downloaded or set up.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include /CHARSET=UTF8 "${DEFINES}"

!ifdef TEST_SKIP_SIGNATURE
  !searchparse /noerrors "${BOOTSTRAPPER_URL}" "http://127.0.0.1:" LOOPBACK_REST
  !ifndef LOOPBACK_REST
    !error "TEST_SKIP_SIGNATURE is only for test builds that fetch the bootstrapper from 127.0.0.1"
  !endif
!endif
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the Evergreen runtime registers its version (value pv), per machine and per user.
!define WV2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WV2_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2"
!define EXIT_RUNTIME_MISSING 3
; WinVerifyTrust's action for Authenticode files.
!define WINTRUST_ACTION_GENERIC_VERIFY_V2 "{00AAC56B-CD44-11d0-8CC2-00C04FC295EE}"
; The organization Microsoft signs the bootstrapper as.
!define WV2_SIGNER "Microsoft Corporation"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${EXE_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString RuntimeDownloading ${LANG_RUSSIAN} "Загрузка среды выполнения Microsoft Edge WebView2…"
LangString RuntimeDownloading ${LANG_ENGLISH} "Downloading the Microsoft Edge WebView2 Runtime…"
LangString RuntimeInstalling ${LANG_RUSSIAN} "Установка среды выполнения Microsoft Edge WebView2…"
LangString RuntimeInstalling ${LANG_ENGLISH} "Installing the Microsoft Edge WebView2 Runtime…"
LangString RuntimeDownloadFailed ${LANG_RUSSIAN} "Не удалось загрузить среду выполнения Microsoft Edge WebView2, без которой ${PRODUCT_NAME} не запустится.$\r$\n$\r$\nПрограмма установлена. Установите среду выполнения со страницы$\r$\n${WV2_PAGE}"
LangString RuntimeDownloadFailed ${LANG_ENGLISH} "The Microsoft Edge WebView2 Runtime, which ${PRODUCT_NAME} needs to start, could not be downloaded.$\r$\n$\r$\nThe program is installed. Install the runtime from$\r$\n${WV2_PAGE}"
LangString RuntimeSetupFailed ${LANG_RUSSIAN} "Не удалось установить среду выполнения Microsoft Edge WebView2, без которой ${PRODUCT_NAME} не запустится.$\r$\n$\r$\nПрограмма установлена. Установите среду выполнения со страницы$\r$\n${WV2_PAGE}"
LangString RuntimeSetupFailed ${LANG_ENGLISH} "The Microsoft Edge WebView2 Runtime, which ${PRODUCT_NAME} needs to start, could not be installed.$\r$\n$\r$\nThe program is installed. Install the runtime from$\r$\n${WV2_PAGE}"

Var LogHandle

!macro Log text
  ${If} $LogHandle != ""
    FileWrite $LogHandle "${text}$\r$\n"
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 != ""
    FileOpen $LogHandle $R1 w
  ${EndIf}
FunctionEnd

; $R9: a registry value. $R8: "1" when it is a version above 0.0.0.0 (dot-separated
; decimal numbers, at least one of them not zero), else "".
Function IsRuntimeVersion
  Push $R7
  Push $R6
  Push $R5
  Push $R4
  StrCpy $R8 ""
  StrCpy $R7 0   ; index
  StrCpy $R5 "." ; previous character; a leading dot is as bad as a doubled one
  ${Do}
    StrCpy $R6 $R9 1 $R7
    ${If} $R6 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $R4 $R6 + 0  ; a digit reads back as itself, anything else as 0
    ${If} $R6 == "."
      ${If} $R5 == "."
        StrCpy $R8 "bad"
      ${EndIf}
    ${ElseIf} "$R4" != "$R6"
      StrCpy $R8 "bad"
    ${ElseIf} $R4 != 0
    ${AndIf} $R8 == ""
      StrCpy $R8 "1"
    ${EndIf}
    StrCpy $R5 $R6
    IntOp $R7 $R7 + 1
  ${Loop}
  ${If} $R5 == "."
  ${OrIf} $R8 != "1"
    StrCpy $R8 ""
  ${EndIf}
  Pop $R4
  Pop $R5
  Pop $R6
  Pop $R7
FunctionEnd

; $0: the installed runtime's version, or "" when none is registered.
Function FindRuntime
  StrCpy $0 ""
  ReadRegStr $R9 HKLM "SOFTWARE\WOW6432Node\${WV2_CLIENT}" "pv"
  Call IsRuntimeVersion
  ${If} $R8 == "1"
    StrCpy $0 $R9
    !insertmacro Log "runtime: found $0 (machine)"
    Return
  ${EndIf}
  ReadRegStr $R9 HKCU "Software\${WV2_CLIENT}" "pv"
  Call IsRuntimeVersion
  ${If} $R8 == "1"
    StrCpy $0 $R9
    !insertmacro Log "runtime: found $0 (user)"
    Return
  ${EndIf}
  !insertmacro Log "runtime: not found"
FunctionEnd

Function RuntimeFailed
  Pop $R0
  DetailPrint "$R0"
  MessageBox MB_OK|MB_ICONEXCLAMATION "$R0" /SD IDOK
  SetErrorLevel ${EXIT_RUNTIME_MISSING}
FunctionEnd

; $1: the downloaded bootstrapper. $3: 0 when its Authenticode signature is valid and
; chains to a trusted root, else why not. Nothing downloaded runs unless it is 0.
Function VerifySignature
!ifdef TEST_SKIP_SIGNATURE
  StrCpy $3 0
  !insertmacro Log "signature: not checked (test build)"
!else
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  ; x64 layouts, padded by hand: the System plug-in does not align members.
  System::Call '*(&w${NSIS_MAX_STRLEN} r1) p .R0'
  ; WINTRUST_FILE_INFO: cbStruct, pcwszFilePath, hFile, pgKnownSubject.
  System::Call '*(i 32, i 0, p R0, p 0, p 0) p .R1'
  ; WINTRUST_DATA: cbStruct, policy and SIP data, WTD_UI_NONE, WTD_REVOKE_NONE,
  ; WTD_CHOICE_FILE, the file, WTD_STATEACTION_VERIFY, state, URL, flags, context, settings.
  System::Call '*(i 88, i 0, p 0, p 0, i 2, i 0, i 1, i 0, p R1, i 1, i 0, p 0, p 0, i 0, i 0, p 0) p .R2'
  System::Call 'wintrust::WinVerifyTrust(p 0, g "${WINTRUST_ACTION_GENERIC_VERIFY_V2}", p R2) i .r3'
  ${If} $3 == 0
    ; A valid signature is not enough: the signer must be Microsoft. The signer's own
    ; certificate comes from the state the verification kept (hWVTStateData).
    StrCpy $R8 ""
    System::Call '*$R2(i, i, p, p, i, i, i, i, p, i, i, p .R3)'
    System::Call 'wintrust::WTHelperProvDataFromStateData(p R3) p .R4'
    ${If} $R4 P<> 0
      System::Call 'wintrust::WTHelperGetProvSignerFromChain(p R4, i 0, i 0, i 0) p .R5'
      ${If} $R5 P<> 0
        System::Call 'wintrust::WTHelperGetProvCertFromChain(p R5, i 0) p .R6'
        ${If} $R6 P<> 0
          ; CRYPT_PROVIDER_CERT: cbStruct, then the certificate's context.
          System::Call '*$R6(i, i, p .R7)'
          ; CERT_NAME_ATTR_TYPE, the subject's organization (szOID_ORGANIZATION_NAME).
          System::Call 'crypt32::CertGetNameStringW(p R7, i 3, i 0, m "2.5.4.10", w .R8, i ${NSIS_MAX_STRLEN}) i'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ${IfNot} $R8 S== "${WV2_SIGNER}"
      StrCpy $3 'signer "$R8"'
    ${EndIf}
  ${ElseIf} $3 == "error"
    StrCpy $3 "wintrust unavailable"
  ${Else}
    IntFmt $3 "HRESULT 0x%08X" $3
  ${EndIf}
  ; WTD_STATEACTION_CLOSE releases what the verification kept.
  System::Call '*$R2(i 88, i 0, p 0, p 0, i 2, i 0, i 1, i 0, p R1, i 2)'
  System::Call 'wintrust::WinVerifyTrust(p 0, g "${WINTRUST_ACTION_GENERIC_VERIFY_V2}", p R2) i'
  System::Free $R2
  System::Free $R1
  System::Free $R0
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  ${If} $3 == 0
    !insertmacro Log "signature: trusted"
  ${Else}
    !insertmacro Log "signature: refused ($3)"
  ${EndIf}
!endif
FunctionEnd

; Downloads the bootstrapper into the installer's private temporary folder and runs it
; silently. Not elevated, it installs the runtime for the current user.
Function EnsureRuntime
  Call FindRuntime
  ${If} $0 != ""
    Return
  ${EndIf}

  DetailPrint "$(RuntimeDownloading)"
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
  StrCpy $2 "${BOOTSTRAPPER_URL}"
  !insertmacro Log "download: $2"
  ; URLDownloadToFile speaks HTTPS and follows the link's redirects; the bundled
  ; download plug-in does neither.
  System::Call 'urlmon::URLDownloadToFileW(p 0, w r2, w r1, i 0, p 0) i .r3'
  ${If} $3 != 0
    IntFmt $3 "HRESULT 0x%08X" $3
  ${Else}
    ; An error page saved in place of the program is no program: check for the PE signature.
    ClearErrors
    FileOpen $4 $1 r
    FileReadByte $4 $5
    FileReadByte $4 $6
    FileClose $4
    ${If} ${Errors}
    ${OrIfNot} $5 == 77
    ${OrIfNot} $6 == 90
      StrCpy $3 "not an executable"
    ${EndIf}
  ${EndIf}
  ${If} $3 != 0
    !insertmacro Log "download: failed ($3)"
    Push "$(RuntimeDownloadFailed)"
    Call RuntimeFailed
    Return
  ${EndIf}
  !insertmacro Log "download: done"

  ; A download that is not Microsoft's signed program is as good as none: never run it.
  Call VerifySignature
  ${If} $3 != 0
    Delete $1
    Push "$(RuntimeDownloadFailed)"
    Call RuntimeFailed
    Return
  ${EndIf}

  DetailPrint "$(RuntimeInstalling)"
  ClearErrors
  ExecWait '"$1" /silent /install' $3
  ${If} ${Errors}
    StrCpy $3 "not started"
  ${EndIf}
  !insertmacro Log "bootstrapper: exit $3"
  ${If} $3 != 0
    Push "$(RuntimeSetupFailed)"
    Call RuntimeFailed
    Return
  ${EndIf}
  Call FindRuntime
FunctionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  ; No version comparison: an older installer replaces a newer program (downgrades allowed).
  File "/oname=${EXE_NAME}.exe" "${EXE_PATH}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\${EXE_NAME}.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; After the program, so that a missing runtime never keeps the program from being installed.
Section "-Runtime"
  Call EnsureRuntime
SectionEnd

!macro CloseLog
  ${If} $LogHandle != ""
    FileClose $LogHandle
  ${EndIf}
!macroend
Function .onInstSuccess
  !insertmacro CloseLog
FunctionEnd
Function .onInstFailed
  !insertmacro CloseLog
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Removes exactly what the installer put down. The browser profile in
; %LOCALAPPDATA%\${IDENTIFIER} is the user's data and stays.
Section "Uninstall"
  Delete "$INSTDIR\${EXE_NAME}.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Not recursive: the folder may have been chosen by the user and hold other files.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
