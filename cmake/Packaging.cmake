# The Debian package: "cpack -G DEB" in a build folder configured with
# CMAKE_INSTALL_PREFIX=/usr gives kestrelon_VERSION_ARCH.deb with everything
# "cmake --install" puts there, and dependencies read off the binaries.
#
# The programs that send ICMP echo requests; the post-install gives each the
# raw-socket capability where ping sockets are not allowed. A further program
# (and its manual page under res/man/) only needs adding here.
set(KESTRELON_PROGRAMS kestrelon kestrelond)

set(CPACK_PACKAGE_NAME kestrelon)
set(CPACK_PACKAGE_VENDOR Quenmarsh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network host monitor in the system tray")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrelon keeps a list of up to 500 hosts and checks each one on its own\n\
interval: it resolves the name, sends ICMP echo requests and, where asked,\n\
verifies a TCP or UDP service. Every change of a result goes to an event log,\n\
the tray icon turns red when a check fails, and failures raise alerts: a\n\
sound, an e-mail, a program started, a message box.")
set(CPACK_PACKAGE_CONTACT "Kestrelon maintainers <packages@kestrelon.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.kestrelon.example")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond what the binaries link: setcap for the post-install, the plugin
# that draws the SVG tray and list pictures, and libsecret, which QtKeychain
# loads at run time to reach the desktop keyring.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, libqt6svg6, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "sound-theme-freedesktop, gstreamer1.0-plugins-base, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

string(REPLACE ";" " " kestrelon_programs_text "${KESTRELON_PROGRAMS}")
# The capability goes to the full programs, which the ones in bin become.
set(kestrelon_full_dir ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kestrelon)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package's documentation folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(kestrelon_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrelon)

include(CPack)
