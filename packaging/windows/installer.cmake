# veltarin_add_installer(<target> OUTPUT <setup.exe> BOOTSTRAPPER_URL <url> [TEST_SKIP_SIGNATURE])
# Builds the per-user NSIS installer of the Veltarin target. The bootstrapper address is a
# parameter so that tests can serve the runtime's set-up from a local server.
# TEST_SKIP_SIGNATURE lets such a test build run an unsigned stand-in bootstrapper; the
# script refuses it for any address but 127.0.0.1, and the product installer never sets it.
find_program(MAKENSIS makensis REQUIRED)
set(VELTARIN_NSIS_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(veltarin_add_installer target)
  cmake_parse_arguments(ARG "TEST_SKIP_SIGNATURE" "OUTPUT;BOOTSTRAPPER_URL" "" ${ARGN})
  set(test_defines "")
  if(ARG_TEST_SKIP_SIGNATURE)
    set(test_defines "-DTEST_SKIP_SIGNATURE")
  endif()
  set(VELTARIN_BOOTSTRAPPER_URL "${ARG_BOOTSTRAPPER_URL}")
  set(defines "${CMAKE_CURRENT_BINARY_DIR}/${target}/defines.nsh")
  configure_file("${VELTARIN_NSIS_DIR}/defines.nsh.in" "${defines}" @ONLY)
  set(nsi "${VELTARIN_NSIS_DIR}/installer.nsi")
  set(icon "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  get_filename_component(outdir "${ARG_OUTPUT}" DIRECTORY)
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${outdir}"
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8 ${test_defines} "-DDEFINES=${defines}"
            "-DEXE_PATH=$<TARGET_FILE:Veltarin>" "-DICON=${icon}" "-DOUTFILE=${ARG_OUTPUT}" "${nsi}"
    DEPENDS Veltarin "${nsi}" "${defines}" "${icon}"
    COMMENT "Building the installer ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${ARG_OUTPUT}")
endfunction()
