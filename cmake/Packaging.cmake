# Installation into one self-contained directory under /opt, and the Debian package.
set(QUILLON_PREFIX /opt/quillon)

# Each window module beside its program, where WindowModule looks for it.
install(TARGETS quillon_server RUNTIME DESTINATION server)
install(TARGETS quillon_server_window LIBRARY DESTINATION server
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Save.ini is not shipped beside the terminal: postinst puts the default there when there is none,
# so that an upgrade keeps the operator's (packaging/debian/postinst).
install(TARGETS quillon_terminal RUNTIME DESTINATION terminal)
install(TARGETS quillon_terminal_window LIBRARY DESTINATION terminal
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# For technicians: simulated alarm units to try a terminal without hardware.
install(TARGETS quillon_alarmsim RUNTIME DESTINATION tools)
add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1) # the Debian revision, as in packaging/debian/changelog
set(CPACK_PACKAGE_CONTACT "Quillon developers <quillon@quillon-alarm.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switches sound-and-light alarm units over a LAN")
set(CPACK_PACKAGE_DESCRIPTION "\
Quillon is made of two desktop programs that meet over TCP. quillon_server, at
the control point, holds up to ten terminals and sends one of six commands
(two sounds with or without the flash light, the flash light alone, all off)
to an alarm unit of a terminal. quillon_terminal, on a PC with up to eight
alarm units on serial ports, pings and connects to the server, announces its
units and writes every command it receives to the serial port of the
addressed unit.

The package also holds quillon_alarmsim, simulated alarm units on
pseudo-terminals for trying a terminal without hardware, and the systemd unit
quillon-terminal.service that runs the terminal without a window, and
quillon-server.service that runs the server without a window, with its MQTT
hub for other systems (Home Assistant, scripts) when a broker is configured.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUILLON_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from dpkg-shlibdeps; these are what the programs load or run otherwise: the
# display plugins, Qt's translated buttons, the Chinese font, and the tools of postinst.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The history's Qt SQL drivers are plugins too: SQLite by default, PostgreSQL for a shared one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-microhei, adduser, libqt6sql6-sqlite, libqt6sql6-psql")
# libmosquitto1 comes from dpkg-shlibdeps; the broker itself may run on another machine.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto, mosquitto-clients, postgresql")
set(CPACK_STRIP_FILES ON) # the build keeps its debug information, the package does not
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
