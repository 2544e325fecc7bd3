; Per-user installer of the desktop shell: no administrator rights, the program in
; %LOCALAPPDATA%\Programs, a Start-menu shortcut and an entry in "Apps & features".
; It makes sure the WebView2 runtime is installed, downloading Microsoft's bootstrapper
; when it is not. Built by the `installer` target, which defines:
;   DEFINES   the generated identity include (defines.nsh)
;   EXE_PATH  the executable to install
;   ICON      the application's icon file
;   OUTFILE   the installer to write
;
; Command line, besides NSIS's own /S and /D=<folder>:
;   /LOG=<file>  write the runtime check's steps to <file>
;
; Exit code: 0 installed; 3 installed, but the runtime could not be downloaded or set up.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include /CHARSET=UTF8 "${DEFINES}"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the Evergreen runtime registers its version (value pv), per machine and per user.
!define WV2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WV2_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2"
!define EXIT_RUNTIME_MISSING 3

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
