# The Debian package, built in the build directory with  cpack -G DEB
# It installs under /usr what `cmake --install` installs: the program, its desktop entry,
# its AppStream metadata, its icons, its manual page, its copyright file and changelog.

set(CPACK_PACKAGE_NAME znakovnik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Razvijalci Znakovnika")
set(CPACK_PACKAGE_CONTACT "Razvijalci Znakovnika <razvijalci@znakovnik.si>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ZNAKOVNIK_WEB_PAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "character and line counter for writing to a length")
set(CPACK_PACKAGE_DESCRIPTION
"Znakovnik is a narrow strip across the top of the screen with one entry field
that counts its characters as you type and, in multi-line mode, its lines as
they are shown. It copies the whole text to the clipboard, replaces it with the
clipboard's text, takes in dropped text files and can stay on top of all other
windows. Its interface is in Slovenian.

Znakovnik je ozek trak na vrhu zaslona s poljem za vnos, ki med tipkanjem šteje
znake besedila, v načinu z več vrsticami pa tudi vrstice, kot so prikazane.
Besedilo skopira v odložišče, ga zamenja z besedilom iz odložišča, sprejme
spuščene besedilne datoteke in lahko ostane nad vsemi drugimi okni.")

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; the X11 platform plugin Qt loads
# at run time comes with libqt6gui6, one of them. What does not show in the binary is the font
# the window is laid out for: Liberation Sans, in which every caption fits its control (a
# fallback would be taken by apt for a font that fontconfig has already pulled in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# Qt's Wayland platform, for a session with no X server at all; xdg-open, through which Qt
# finds the user's web browser for "O programu"; Qt's own texts in Slovenian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils, qt6-translations-l10n")

# The same sources give the same package: every file's time in it is the time of the
# changelog's newest entry, unless the builder has set SOURCE_DATE_EPOCH himself.
set(ZNAKOVNIK_CPACK_PROJECT_CONFIG ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${ZNAKOVNIK_CPACK_PROJECT_CONFIG} CONTENT
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${ZNAKOVNIK_RELEASE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${ZNAKOVNIK_CPACK_PROJECT_CONFIG})

include(CPack)
