# Compiles the shell's own page templates into a target as static text.
#
#   veltarin_embed_pages(<target> PAGES <file>...)
#     generates shell::PageTemplates() (shell/core/page_templates.h) from the files,
#     one entry per file keyed by its name without the extension, and adds it to <target>.
include_guard(GLOBAL)

function(veltarin_embed_pages target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PAGES")
  if(NOT ARG_PAGES)
    message(FATAL_ERROR "veltarin_embed_pages(${target}) needs PAGES")
  endif()
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(tools "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_pages/page_templates.cpp")
  set(pages)
  foreach(page IN LISTS ARG_PAGES)
    get_filename_component(page "${page}" ABSOLUTE)
    list(APPEND pages "${page}")
  endforeach()
  add_custom_command(
    OUTPUT "${source}"
    COMMAND "${Python3_EXECUTABLE}" "${tools}/embed_pages.py"
      --header "shell/core/page_templates.h" --source "${source}" ${pages}
    DEPENDS ${pages} "${tools}/embed_pages.py" "${tools}/c_source.py"
    COMMENT "Embedding the shell's own pages into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
endfunction()
