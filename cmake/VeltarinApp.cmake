# The application (src/ and context/) is compiled once into app_lib; each build of it
# (the product, the test variants) adds only what differs: its service address.
include(EmbedFrontend)
include(Identity)

if(WIN32)
  include("${PROJECT_SOURCE_DIR}/resources/resources.cmake")
endif()

set(VELTARIN_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/context/identity.h.in" "${VELTARIN_GENERATED_DIR}/veltarin/identity.h" @ONLY)

add_library(app_lib STATIC
  ${PROJECT_SOURCE_DIR}/src/lib/run.cpp
  ${PROJECT_SOURCE_DIR}/src/lib/setup.cpp
  ${PROJECT_SOURCE_DIR}/src/lib/new_window.cpp
  ${PROJECT_SOURCE_DIR}/context/context.cpp
  ${PROJECT_SOURCE_DIR}/context/window_record.cpp
  ${PROJECT_SOURCE_DIR}/context/policy.cpp
)
target_include_directories(app_lib PUBLIC "${VELTARIN_GENERATED_DIR}" "${PROJECT_SOURCE_DIR}")
target_link_libraries(app_lib PUBLIC shell_backend shell_opener)
veltarin_warnings(app_lib)
# Declares veltarin::EmbeddedAssets() and DefaultWindowIcon(); each build defines them.
veltarin_embedded_assets_header(app_lib NAMESPACE veltarin)

# veltarin_add_app(<name> SERVICE_URL <url> [EXTRA_PAGES <file>...])
# Executable <name>; <name>_lib carries its per-build data and links app_lib (unit tests link it too).
# EXTRA_PAGES join the placeholder page in the frontend (test builds serve pages of their own).
function(veltarin_add_app name)
  cmake_parse_arguments(ARG "" "SERVICE_URL" "EXTRA_PAGES" ${ARGN})
  set(VELTARIN_APP_SERVICE_URL "${ARG_SERVICE_URL}")
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${name}-generated")
  configure_file("${PROJECT_SOURCE_DIR}/context/service_url.cpp.in" "${gen}/service_url.cpp" @ONLY)

  # Object files, so the linker always takes them whatever the order of the archives.
  add_library(${name}_lib OBJECT "${gen}/service_url.cpp")
  target_link_libraries(${name}_lib PUBLIC app_lib)
  # The placeholder page names this build's own address.
  veltarin_placeholder_frontend(frontend SERVICE_URL "${ARG_SERVICE_URL}" OUTPUT "${gen}/stub")
  foreach(page IN LISTS ARG_EXTRA_PAGES)
    get_filename_component(page_name "${page}" NAME)
    configure_file("${page}" "${frontend}/${page_name}" COPYONLY)
  endforeach()
  veltarin_embed_frontend(${name}_lib FRONTEND "${frontend}" ICON "${PROJECT_SOURCE_DIR}/icons/icon.ico"
    NAMESPACE veltarin)
  set_target_properties(${name}_lib PROPERTIES VELTARIN_FRONTEND_DIR "${frontend}")

  if(WIN32)
    # GUI subsystem with a Unicode entry point; icon, version block and manifest.
    add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/src/main_win32.cpp)
    target_link_options(${name} PRIVATE -municode)
    veltarin_add_resources(${name}
      VERSION "${PROJECT_VERSION}" PRODUCT "${VELTARIN_PRODUCT_NAME}"
      IDENTIFIER "${VELTARIN_IDENTIFIER}" ICON "${PROJECT_SOURCE_DIR}/icons/icon.ico")
  else()
    add_executable(${name} ${PROJECT_SOURCE_DIR}/src/main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${name}_lib)
  veltarin_warnings(${name})
endfunction()
