# The Debian package: both programs, the desktop entry, the icon, the AppStream metainfo, the man pages.
# `make package` (or `cmake --build build --target package`) writes build/velkarin_<version>-1_<arch>.deb.
# The package carries the window, so a build without it has nothing to package.
if(NOT TARGET velkarin OR NOT TARGET velkarin-cli)
  return()
endif()

include(GNUInstallDirs)

set(VELKARIN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELKARIN_APPSTREAM_ID io.github.velkarin.velkarin)
set(VELKARIN_DEB_REVISION 1)
set(VELKARIN_DEB_VERSION ${PROJECT_VERSION}-${VELKARIN_DEB_REVISION})

# Directories made while staging take the builder's umask otherwise.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME velkarin)
set(CPACK_PACKAGE_VENDOR "The Velkarin developers")
set(CPACK_PACKAGE_CONTACT "Velkarin maintainers <maintainers@users.noreply.c-seed-e260c164.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gather material and post articles to Japanese blog services")
# The extended description; CPack indents its lines and writes an empty one as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velkarin posts articles to blogs on Japanese blog services. You type an
article into one window and press post; the program gathers material by
itself (a YouTube embed, a feed digest, a blog-search digest, Rakuten and
Amazon product blocks carrying your affiliate IDs) and publishes it.

WordPress and other blogs with the Movable Type API are posted through
XML-RPC; FC2, JUGEM, DTI blog and Seesaa by driving Chromium through the
service's own pages. velkarin-cli does the same work from the command line.")

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELKARIN_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link (Qt 6, libcurl, pugixml, ...) become Depends through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the linker cannot see: the window needs a platform plugin, every service is reached over TLS.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ca-certificates")
# The browser publishers and the video lookup drive Chromium; the window draws its text in IPA Gothic.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, chromium-driver, fonts-ipafont-gothic, qt6-translations-l10n")
# The keys and passwords are kept in the desktop's Secret Service where one runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland, gnome-keyring")

install(TARGETS velkarin velkarin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELKARIN_PACKAGING_DIR}/velkarin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/velkarin.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VELKARIN_PACKAGING_DIR}/${VELKARIN_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELKARIN_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkarin)
install(FILES ${VELKARIN_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME velkarin)

# Man pages and the changelog go in compressed the way Debian wants them: gzip -9, no name or time stamp.
# The changelog's date follows SOURCE_DATE_EPOCH when it is set, so the package can be rebuilt alike.
string(TIMESTAMP VELKARIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${VELKARIN_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
# The man pages carry the project's version.
configure_file(${VELKARIN_PACKAGING_DIR}/velkarin.1.in ${CMAKE_BINARY_DIR}/packaging/velkarin.1 @ONLY)
configure_file(${VELKARIN_PACKAGING_DIR}/velkarin-cli.1.in ${CMAKE_BINARY_DIR}/packaging/velkarin-cli.1 @ONLY)
set(VELKARIN_COMPRESSED)
foreach(source IN ITEMS ${CMAKE_BINARY_DIR}/packaging/velkarin.1 ${CMAKE_BINARY_DIR}/packaging/velkarin-cli.1
                        ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
  get_filename_component(name ${source} NAME)
  set(target ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND gzip -9 -n -c ${source} > ${target}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND VELKARIN_COMPRESSED ${target})
endforeach()
# Everything the package holds: `make package` builds this target and runs cpack, not the whole tree.
add_custom_target(velkarin_package_files ALL DEPENDS ${VELKARIN_COMPRESSED})
add_dependencies(velkarin_package_files velkarin velkarin-cli)
install(FILES ${CMAKE_BINARY_DIR}/packaging/velkarin.1.gz ${CMAKE_BINARY_DIR}/packaging/velkarin-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkarin)

include(CPack)
