# veltarin_add_app(<name> SERVICE_URL <url>)
# Builds the application (src/ and context/) as executable <name>, with its own compiled-in context.
set(VELTARIN_PRODUCT_NAME "Вельтарин")
set(VELTARIN_EXECUTABLE_NAME "Veltarin")
set(VELTARIN_IDENTIFIER "ru.veltarin.desktop")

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

  add_executable(${name} ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)
  veltarin_warnings(${name})
endfunction()
