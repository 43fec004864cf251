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
# The libraries the program links come from dpkg-shlibdeps; what Qt loads at run time does
# not show in the binary: the platform plugins, and a font for the window's texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2 | fonts-dejavu-core")
# Qt's Wayland platform, for a session with no X server at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
