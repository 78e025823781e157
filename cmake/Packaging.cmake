# Installation into one self-contained directory under /opt, and the Debian package.
set(QUILLON_PREFIX /opt/quillon)

install(TARGETS quillon_server RUNTIME DESTINATION server)
install(TARGETS quillon_terminal RUNTIME DESTINATION terminal)
install(FILES ${CMAKE_SOURCE_DIR}/terminal/Save.ini DESTINATION terminal)
# For technicians: simulated alarm units to try a terminal without hardware.
install(TARGETS quillon_alarmsim RUNTIME DESTINATION tools)
add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quillon-server.desktop
              ${CMAKE_SOURCE_DIR}/packaging/quillon-terminal.desktop
        DESTINATION /usr/share/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Switches sound-and-light alarm units over a LAN")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUILLON_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6network6, libqt6serialport6, qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON) # the build keeps its debug information, the package does not
# The operator's saved parameters survive an upgrade.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
include(CPack)
