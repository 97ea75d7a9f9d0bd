# The Debian package: the manual page and the changelog gzipped without
# timestamps, the copyright file, and CPack's DEB generator with the
# dependencies dpkg-shlibdeps finds. scripts/package.sh drives it.

# The changelog's newest entry must be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog zarn_changelog_top LIMIT_COUNT 1)
if(NOT zarn_changelog_top MATCHES "^zarnkrow \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: ${zarn_changelog_top}")
endif()

find_program(ZARN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zarnkrow.6.gz
  COMMAND ${ZARN_GZIP} -9nc ${CMAKE_BINARY_DIR}/zarnkrow.6 > ${CMAKE_BINARY_DIR}/zarnkrow.6.gz
  DEPENDS ${CMAKE_BINARY_DIR}/zarnkrow.6 VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${ZARN_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(zarn_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/zarnkrow.6.gz ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES ${CMAKE_BINARY_DIR}/zarnkrow.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zarnkrow)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarnkrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Zarn Krow developers <zarnkrow@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solitaire card game door for bulletin board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zarn Krow is a door: a BBS starts it for one caller, who plays a solitaire
for play money. It reads the BBS's drop file, talks to the caller on the line
the BBS hands over (standard input and output, an inherited socket, a TCP
port or a serial device), mirrors the caller's screen for the sysop and keeps
a player file, the champions and score bulletins.
.
Door entries for ENiGMA½ and Synchronet, for callers on code page 437 and
on UTF-8 terminals, and binkd configurations for a league's hub and nodes,
are in /usr/share/games/zarnkrow/examples.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
