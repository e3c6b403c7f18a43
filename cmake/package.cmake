# cmake --build --preset windows --target package: the Windows install as one
# ZIP, PixoraMobile-<version>-win32.zip, with README.txt on top saying how a
# viewer uses it. Its version is the build date's, which CPack reads from the
# build when it packs (cmake/package_version.cmake).
set(PIXORA_PACKAGE_PDB_LINE "")
if(PIXORA_INSTALLS_PDB)
  set(PIXORA_PACKAGE_PDB_LINE "bin\\PixoraMobile.pdb       its symbols for debuggers and crash dumps: keep it with the DLL\n")
endif()
configure_file(cmake/windows-package.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME PixoraMobile)
set(CPACK_PACKAGE_VENDOR PixoraMobile)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PIXORA_VERSION_FILE ${PIXORA_CONFIG_VERSION_FILE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_version.cmake)
include(CPack)
