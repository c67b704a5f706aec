# A Debian package of the Release build, named and described as Debian expects.
set(CPACK_PACKAGE_NAME orvella-media-toolkit)
set(CPACK_PACKAGE_VENDOR "Orvella IT Solutions")
set(CPACK_PACKAGE_CONTACT "Orvella IT Solutions <support@orvella.com>")
set(CPACK_PACKAGE_VERSION ${ORVELLA_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download videos and audio, convert media files")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop media toolkit in one window: queue web addresses of videos and
playlists and download them as video or audio only through yt-dlp, convert
local audio and video files with FFmpeg (bit-rate modes, loudness
normalisation, silence trimming, quality presets) and keep a searchable
history of every download.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/orvella/media-toolkit")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The Qt 6 libraries come from dpkg-shlibdeps; the programs it runs are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, yt-dlp, qt6-qpa-plugins, libqt6svg6")
# Qt's own dialog buttons in the user's language, aria2c for direct files over several
# connections, and a JavaScript runtime, which engines from late 2025 need for the formats of the
# largest video site; the program works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, aria2, nodejs")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT Unspecified)

# Debian wants the changelog compressed, reproducibly (no name or time in the header).
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Unspecified)

set(manpage_gz ${PROJECT_BINARY_DIR}/orvella-media-toolkit.1.gz)
add_custom_command(OUTPUT ${manpage_gz}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/orvella-media-toolkit.1 > ${manpage_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/orvella-media-toolkit.1)
add_custom_target(package_manpage ALL DEPENDS ${manpage_gz})
install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Unspecified)

include(CPack)
