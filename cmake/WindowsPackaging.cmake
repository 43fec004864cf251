# The Windows release: the NSIS installer's script, written from the release facts (the
# version, the web page and the publisher of the Debian package). scripts/windows.sh fills the
# program folder, zips it and runs makensis on the script.
set(ZNAKOVNIK_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
set(ZNAKOVNIK_VERSION_DOTS "${ZNAKOVNIK_VERSION_COMMAS}")
string(REPLACE "," "." ZNAKOVNIK_VERSION_DOTS "${ZNAKOVNIK_VERSION_DOTS}")
set(ZNAKOVNIK_ICO "${PROJECT_SOURCE_DIR}/resources/znakovnik.ico")
# What Apps & features shows as the size; the folder is about this large once stripped.
set(ZNAKOVNIK_INSTALLED_KB 20000)
configure_file(${CMAKE_CURRENT_LIST_DIR}/znakovnik.nsi.in ${PROJECT_BINARY_DIR}/znakovnik.nsi @ONLY)
set(ZNAKOVNIK_PUBLISHER "${ZNAKOVNIK_PUBLISHER}" PARENT_SCOPE)  # for the installer test
