# `cmake --install build --prefix P` and `cpack -G DEB` (run from the build folder).
# The shipped data files are installed by resources/; here are the programs, their
# menu entries, icons and AppStream data, and the Debian package.

install(TARGETS pravix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(PRAVIX_GUI)
  install(TARGETS Pravix Tovrin Meldra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program IN ITEMS Pravix Tovrin Meldra)
    string(TOLOWER ${program} drawing)
    set(id org.pravix.${program})
    install(FILES resources/desktop/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES resources/metainfo/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES resources/icons/${drawing}.svg RENAME ${id}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME pravix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-system programmer for 8051 and AVR microcontrollers")
set(CPACK_PACKAGE_DESCRIPTION
    "Programs 8051-family and AVR microcontrollers through a download cable on the PC's
parallel port: Pravix, the programmer; Tovrin, a cable tester; Meldra, an editor of
the device library; pravix-cli, the programmer on the command line. A simulated
cable and chip stand in where no parallel port exists.")
set(CPACK_PACKAGE_CONTACT "Pravix developers <pravix@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The shared libraries the programs link, Qt's among them, come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(PRAVIX_GUI)
  # Chinese texts need a CJK font; the end-of-job tones need a sound player.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, pulseaudio-utils | alsa-utils")
endif()
include(CPack)
