# Installation and the Debian package: programs, polkit action and rule,
# man pages, desktop file and icon, systemd user units, licence.

install(TARGETS hostsync procrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Files that name the installed program are filled in when they are
# installed, so `cmake --install build --prefix /usr` names /usr/bin/hostsync
# whatever prefix the build was configured with.
set(HOSTSYNC_NAMED_FILES
    "packaging/hostsync.policy|${CMAKE_INSTALL_DATAROOTDIR}/polkit-1/actions|org.hostsync.update-hosts.policy"
    "packaging/hostsync.service|lib/systemd/user|hostsync.service"
    "packaging/hostsync-watch.service|lib/systemd/user|hostsync-watch.service")
foreach(entry ${HOSTSYNC_NAMED_FILES})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 destination)
  list(GET parts 2 name)
  install(CODE "
    set(HOSTSYNC_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hostsync\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/${source}\" \"${CMAKE_CURRENT_BINARY_DIR}/installed/${name}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${CMAKE_CURRENT_BINARY_DIR}/installed/${name}\")")
endforeach()

install(FILES packaging/hostsync.timer DESTINATION lib/systemd/user)
# The trigger of watch mode, for the maintenance user (hostsync --install-notify
# applies the same text, built into the program).
install(FILES sql/hosts_notify.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/hostsync)
install(FILES packaging/hostsync.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# Unattended runs (the timer) of members of the group "hostsync" pass without
# a password prompt; see packaging/49-hostsync.rules.
install(FILES packaging/49-hostsync.rules DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/polkit-1/rules.d)
install(FILES packaging/hostsync.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/hostsync/updates)

# Man pages, written in roff, installed compressed.
find_program(GZIP gzip REQUIRED)
foreach(page hostsync.1 procrun.1)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page} > ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page} VERBATIM)
  list(APPEND man_pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian documentation: the licence as the copyright file, the changelog.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hostsync)
set(CPACK_PACKAGE_VENDOR "the hostsync developers")
set(CPACK_PACKAGE_CONTACT "hostsync developers <hostsync@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the hosts file in step with a PostgreSQL table")
set(CPACK_PACKAGE_DESCRIPTION "hostsync rewrites the managed lines of /etc/hosts from the hosts table
of the installation's PostgreSQL database, for the hosts of the user's own
nickname, through an elevated second instance when the file is protected.
It keeps backups of the previous content and can put one back.
procrun runs expressions, procedure files and forms of the run-time's
language.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, pkexec")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
