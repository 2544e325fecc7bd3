# veltarin_add_installer(<target> OUTPUT <setup.exe> BOOTSTRAPPER_URL <url>)
# Builds the per-user NSIS installer of the Veltarin target. The bootstrapper address is a
# parameter so that tests can serve the runtime's set-up from a local server.
find_program(MAKENSIS makensis REQUIRED)
set(VELTARIN_NSIS_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(veltarin_add_installer target)
  cmake_parse_arguments(ARG "" "OUTPUT;BOOTSTRAPPER_URL" "" ${ARGN})
  set(VELTARIN_BOOTSTRAPPER_URL "${ARG_BOOTSTRAPPER_URL}")
  set(defines "${CMAKE_CURRENT_BINARY_DIR}/${target}/defines.nsh")
  configure_file("${VELTARIN_NSIS_DIR}/defines.nsh.in" "${defines}" @ONLY)
  set(nsi "${VELTARIN_NSIS_DIR}/installer.nsi")
  set(icon "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  get_filename_component(outdir "${ARG_OUTPUT}" DIRECTORY)
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outdir}"
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-DDEFINES=${defines}"
            "-DEXE_PATH=$<TARGET_FILE:Veltarin>" "-DICON=${icon}" "-DOUTFILE=${ARG_OUTPUT}" "${nsi}"
    DEPENDS Veltarin "${nsi}" "${defines}" "${icon}"
    COMMENT "Building the installer ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${ARG_OUTPUT}")
endfunction()
