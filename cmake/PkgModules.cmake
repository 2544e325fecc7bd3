# pkg-config modules of the GLib family as imported targets, without the -Wl,--export-dynamic that
# gmodule's flags add to every program: nothing of ours is looked up by name at run time, and a
# program that exports every symbol lends its own copies of shared template code to the libraries
# it loads (under the sanitizers, instrumented copies that the engine then runs).
find_package(PkgConfig REQUIRED)

function(veltarin_pkg_modules prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
  get_target_property(options PkgConfig::${prefix} INTERFACE_LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options "-Wl,--export-dynamic")
    set_target_properties(PkgConfig::${prefix} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
  endif()
endfunction()
