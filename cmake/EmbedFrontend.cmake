# Compiles a frontend folder and a window icon into a target as static data.
#
#   veltarin_embed_frontend(<target> FRONTEND <dir> ICON <ico> NAMESPACE <ns> [HEADER <name>])
#     generates <name> (default embedded_assets.h) and its source into the
#     build tree and adds them to <target>; the header declares <ns>::EmbeddedAssets() and
#     <ns>::DefaultWindowIcon(). Each target may embed a different folder.
#
#   veltarin_placeholder_frontend(<out_var> SERVICE_URL <url> OUTPUT <dir>)
#     writes the placeholder page for <url> into <dir> and returns <dir>, so
#     the page and the context built from the same <url> always agree.
include_guard(GLOBAL)

set(_VELTARIN_TOOLS_DIR "${CMAKE_CURRENT_LIST_DIR}/../tools")
set(_VELTARIN_STUB_DIR "${CMAKE_CURRENT_LIST_DIR}/../stub")

# The generator needs the Brotli module (python3-brotli); a Python picked up
# from PATH may lack it while the system one has it.
function(_veltarin_find_embed_python)
  if(VELTARIN_EMBED_PYTHON)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  find_program(_veltarin_system_python3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  foreach(candidate IN ITEMS "${Python3_EXECUTABLE}" "${_veltarin_system_python3}")
    if(candidate)
      execute_process(COMMAND "${candidate}" -c "import brotli"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(rc EQUAL 0)
        set(VELTARIN_EMBED_PYTHON "${candidate}" CACHE FILEPATH
          "Python 3 with the brotli module, runs the asset generator")
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "No Python 3 with the brotli module found (install python3-brotli)")
endfunction()

function(veltarin_embed_frontend target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FRONTEND;ICON;NAMESPACE;HEADER" "")
  if(NOT ARG_FRONTEND OR NOT ARG_ICON OR NOT ARG_NAMESPACE)
    message(FATAL_ERROR "veltarin_embed_frontend(${target}) needs FRONTEND, ICON and NAMESPACE")
  endif()
  _veltarin_find_embed_python()
  get_filename_component(frontend "${ARG_FRONTEND}" ABSOLUTE)
  get_filename_component(icon "${ARG_ICON}" ABSOLUTE)
  if(NOT ARG_HEADER)
    set(ARG_HEADER embedded_assets.h)
  endif()
  get_filename_component(stem "${ARG_HEADER}" NAME_WE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded")

  file(GLOB_RECURSE frontend_files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${frontend}/*")
  add_custom_command(
    OUTPUT "${out}/${stem}.cpp" "${out}/${ARG_HEADER}"
    COMMAND "${VELTARIN_EMBED_PYTHON}" "${_VELTARIN_TOOLS_DIR}/embed_frontend.py"
      --frontend "${frontend}" --icon "${icon}" --namespace "${ARG_NAMESPACE}"
      --header "${out}/${ARG_HEADER}" --source "${out}/${stem}.cpp"
    DEPENDS ${frontend_files} "${icon}"
      "${_VELTARIN_TOOLS_DIR}/embed_frontend.py" "${_VELTARIN_TOOLS_DIR}/png_rgba.py"
    COMMENT "Embedding the frontend ${ARG_FRONTEND} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}/${stem}.cpp" "${out}/${ARG_HEADER}")
  target_include_directories(${target} PUBLIC "${out}")
endfunction()

function(veltarin_placeholder_frontend out_var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SERVICE_URL;OUTPUT" "")
  if(NOT ARG_OUTPUT)
    message(FATAL_ERROR "veltarin_placeholder_frontend needs OUTPUT")
  endif()
  set(url "${ARG_SERVICE_URL}")
  # The address lands in a JavaScript string inside HTML: refuse what could end either.
  if(url STREQUAL "" OR url MATCHES "[\"\\<>\r\n]")
    message(FATAL_ERROR "SERVICE_URL is empty or holds a quote, backslash, angle bracket or line break: '${url}'")
  endif()
  string(REGEX REPLACE "/$" "" VELTARIN_SERVICE_ADDRESS "${url}")
  configure_file("${_VELTARIN_STUB_DIR}/index.html" "${ARG_OUTPUT}/index.html" @ONLY NEWLINE_STYLE CRLF)
  set(${out_var} "${ARG_OUTPUT}" PARENT_SCOPE)
endfunction()
