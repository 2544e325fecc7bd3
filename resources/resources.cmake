# veltarin_add_resources(<target> VERSION <x.y.z> PRODUCT <name>
#                        IDENTIFIER <tld.company.app> ICON <file.ico>)
#
# Attaches the icon group, version block and manifest to a Windows executable.
# The version strings are filled from the same identity values the application
# context is built from, so the two cannot disagree.
enable_language(RC)
set(VELTARIN_RESOURCES_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(veltarin_add_resources target)
  cmake_parse_arguments(R "" "VERSION;PRODUCT;IDENTIFIER;ICON" "" ${ARGN})
  foreach(arg VERSION PRODUCT IDENTIFIER ICON)
    if(NOT R_${arg})
      message(FATAL_ERROR "veltarin_add_resources: ${arg} missing")
    endif()
  endforeach()

  if(NOT R_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "veltarin_add_resources: version '${R_VERSION}' is not x.y.z")
  endif()
  set(VELTARIN_RC_VERSION "${R_VERSION}")
  set(VELTARIN_RC_VERSION_COMMAS
      "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

  # The company is the middle label of the reverse-domain identifier.
  if(NOT R_IDENTIFIER MATCHES "^[a-z0-9-]+\\.([a-z0-9-]+)\\.[a-z0-9-]+$")
    message(FATAL_ERROR "veltarin_add_resources: identifier '${R_IDENTIFIER}' is not a.b.c")
  endif()
  set(VELTARIN_RC_COMPANY "${CMAKE_MATCH_1}")

  # Resource-script strings escape a quote by doubling it.
  string(REPLACE "\"" "\"\"" VELTARIN_RC_PRODUCT "${R_PRODUCT}")
  get_filename_component(VELTARIN_RC_ICON "${R_ICON}" ABSOLUTE)
  set(VELTARIN_RC_MANIFEST "${VELTARIN_RESOURCES_DIR}/app.manifest")

  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${VELTARIN_RESOURCES_DIR}/veltarin.rc.in" "${rc}" @ONLY)
  # The script is UTF-8. windres ignores the script's code_page pragma and
  # would read it as Windows-1252, turning the Cyrillic strings into mojibake.
  set_source_files_properties("${rc}" PROPERTIES
    COMPILE_OPTIONS "-c;65001"
    OBJECT_DEPENDS "${VELTARIN_RC_ICON};${VELTARIN_RC_MANIFEST}")
  target_sources(${target} PRIVATE "${rc}")
endfunction()
