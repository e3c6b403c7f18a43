# Read by cpack before it packs: the package's version and file name from the
# build's version file, which only the build writes (the build date).
include(${CMAKE_CURRENT_LIST_DIR}/read_build_version.cmake)
pixora_read_build_version(${CPACK_PIXORA_VERSION_FILE} CPACK_PACKAGE_VERSION)
set(CPACK_PACKAGE_FILE_NAME PixoraMobile-${CPACK_PACKAGE_VERSION}-win32)
