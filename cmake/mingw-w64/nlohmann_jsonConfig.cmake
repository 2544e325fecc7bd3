# nlohmann-json for the mingw-w64 build: the header-only library of the host's
# Debian package. Its own config would add the host's /usr/include, whose C
# headers must never reach the cross compiler, so only the library's own
# directory is exposed, through a link in the build tree.
set(_nlohmann_host "/usr/include/nlohmann")
if(NOT EXISTS "${_nlohmann_host}/json.hpp")
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "${_nlohmann_host}/json.hpp not found (install nlohmann-json3-dev)")
  return()
endif()
set(_nlohmann_stage "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_nlohmann_stage}")
file(CREATE_LINK "${_nlohmann_host}" "${_nlohmann_stage}/nlohmann" SYMBOLIC)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_nlohmann_stage}")
endif()
set(nlohmann_json_FOUND TRUE)
