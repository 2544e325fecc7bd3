# Install rules and packages of the product.
#   Linux:   `cpack` in the build tree makes veltarin_<version>_amd64.deb.
#   Windows: `cpack` makes the portable ZIP; the `installer` target makes the NSIS installer.
# Every name and version below comes from the identity values the executable is built from.
include(Identity)

# The package holds the program and files from the source tree: packing it builds what it
# installs, not every target (the tests) of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELTARIN_PACKAGE_NAME "veltarin")
set(VELTARIN_DESCRIPTION "Вельтарин — десктопное приложение")
# Date of the release named by PROJECT_VERSION, for the AppStream release list.
set(VELTARIN_RELEASE_DATE "2026-12-16")
# The company is the middle label of the reverse-domain identifier, as in the version resource.
string(REGEX REPLACE "^[^.]+\\.([^.]+)\\..*$" "\\1" VELTARIN_COMPANY "${VELTARIN_IDENTIFIER}")

set(CPACK_PACKAGE_NAME "${VELTARIN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${VELTARIN_COMPANY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELTARIN_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${VELTARIN_EXECUTABLE_NAME}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # The executable is linked statically and imports system DLLs only: it is the whole program.
  install(TARGETS Veltarin RUNTIME DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${VELTARIN_PACKAGE_NAME}_${PROJECT_VERSION}_x64-portable")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)

  include("${PROJECT_SOURCE_DIR}/packaging/windows/installer.cmake")
  veltarin_add_installer(installer
    OUTPUT "${CPACK_PACKAGE_DIRECTORY}/${VELTARIN_PACKAGE_NAME}_${PROJECT_VERSION}_x64-setup.exe"
    BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703")
  option(VELTARIN_PACKAGING_TESTS "Also build the installer variant the packaging tests use" OFF)
  set(VELTARIN_PACKAGING_TEST_PORT 47323 CACHE STRING "Port the packaging tests serve the runtime's bootstrapper on")
  if(VELTARIN_PACKAGING_TESTS)
    # The same installer fetching the runtime's bootstrapper from the tests' local server:
    # once as the product checks it, once running the tests' unsigned stand-in unchecked.
    set(_loopback_url "http://127.0.0.1:${VELTARIN_PACKAGING_TEST_PORT}/MicrosoftEdgeWebview2Setup.exe")
    veltarin_add_installer(installer-loopback-checked
      OUTPUT "${PROJECT_BINARY_DIR}/packaging-tests/setup-loopback-checked.exe"
      BOOTSTRAPPER_URL "${_loopback_url}")
    veltarin_add_installer(installer-loopback
      OUTPUT "${PROJECT_BINARY_DIR}/packaging-tests/setup-loopback.exe"
      BOOTSTRAPPER_URL "${_loopback_url}"
      TEST_SKIP_SIGNATURE)
  endif()
else()
  include(GNUInstallDirs)
  install(TARGETS Veltarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # GDK names the window class after the program: its file name with the first letter upper-cased.
  string(SUBSTRING "${VELTARIN_EXECUTABLE_NAME}" 0 1 _first)
  string(SUBSTRING "${VELTARIN_EXECUTABLE_NAME}" 1 -1 _rest)
  string(TOUPPER "${_first}" _first)
  set(VELTARIN_WM_CLASS "${_first}${_rest}")

  set(_gen "${PROJECT_BINARY_DIR}/packaging")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/desktop-entry.in"
                 "${_gen}/${VELTARIN_IDENTIFIER}.desktop" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/metainfo.xml.in"
                 "${_gen}/${VELTARIN_IDENTIFIER}.metainfo.xml" @ONLY)
  install(FILES "${_gen}/${VELTARIN_IDENTIFIER}.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${_gen}/${VELTARIN_IDENTIFIER}.metainfo.xml"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The rendered icons, by the pixel size each file holds.
  foreach(_icon "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
    string(REPLACE ":" ";" _icon "${_icon}")
    list(GET _icon 0 _file)
    list(GET _icon 1 _size)
    install(FILES "${PROJECT_SOURCE_DIR}/icons/${_file}"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps
            RENAME "${VELTARIN_IDENTIFIER}.png")
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTARIN_COMPANY}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "net")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  # Depends is computed by dpkg-shlibdeps from the libraries the executable links; the engine runs
  # the two programs of its page-process sandbox by path, which no library link shows.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
  # Not needed to start, but real pages want them: the spelling dictionaries the shell checks
  # text fields with, the GStreamer plug-in that plays H.264 and AAC (MP4 video), colour emoji.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ru, hunspell-en-us, gstreamer1.0-libav, fonts-noto-color-emoji")
  # No maintainer scripts: removing the package touches nothing outside its own files,
  # least of all the users' profile folders.
  include(CPack)
endif()
