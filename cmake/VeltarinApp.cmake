# veltarin_add_app(<name> SERVICE_URL <url>)
# Builds the application (src/ and context/) as executable <name>, with its own compiled-in context.
set(VELTARIN_PRODUCT_NAME "Вельтарин")
set(VELTARIN_EXECUTABLE_NAME "Veltarin")
set(VELTARIN_IDENTIFIER "ru.veltarin.desktop")

if(WIN32)
  include("${PROJECT_SOURCE_DIR}/resources/resources.cmake")
endif()

function(veltarin_add_app name)
  cmake_parse_arguments(ARG "" "SERVICE_URL" "" ${ARGN})
  set(VELTARIN_APP_SERVICE_URL "${ARG_SERVICE_URL}")
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${name}-generated")
  configure_file("${PROJECT_SOURCE_DIR}/context/identity.h.in" "${gen}/veltarin/identity.h" @ONLY)

  # The application library; unit tests link it too.
  add_library(${name}_lib STATIC
    ${PROJECT_SOURCE_DIR}/src/lib/run.cpp
    ${PROJECT_SOURCE_DIR}/src/lib/setup.cpp
    ${PROJECT_SOURCE_DIR}/src/lib/new_window.cpp
    ${PROJECT_SOURCE_DIR}/context/context.cpp
    ${PROJECT_SOURCE_DIR}/context/window.cpp
    ${PROJECT_SOURCE_DIR}/context/policy.cpp
  )
  target_include_directories(${name}_lib PUBLIC "${gen}" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name}_lib PUBLIC shell_backend)
  veltarin_warnings(${name}_lib)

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
