# cmake --install: the shared library (with its platform library on POSIX),
# the viewer-facing headers under include/pixora/, the session file reader (a
# static library with its headers; not on Windows), the tool (on Windows
# pixora.exe beside the DLL), a CMake package giving PixoraMobile::PixoraMobile
# and PixoraMobile::session, a pkg-config file (the reader among its
# libraries), and the viewer's guide with the examples it cites under
# share/doc/PixoraMobile/. On Windows: the DLL and its PDB in bin/, both import
# libraries in lib/. Both package files carry the build's version: the build
# writes them (cmake/build_date.cmake), so install after building.
# cmake/package.cmake zips the Windows install.
include(CMakePackageConfigHelpers)

set(pixora_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PixoraMobile)
set(pixora_exported PixoraMobile)
if(NOT WIN32)
  # The session reader is a static C++ library of one compiler's ABI: on
  # Windows, where the package serves MSVC and mingw-w64 viewers alike, it
  # stays out.
  list(APPEND pixora_exported pixora_session pixora_platform)
endif()

install(TARGETS ${pixora_exported} EXPORT PixoraMobileTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tool: bin/pixora.exe beside bin/PixoraMobile.dll on Windows, where the
# loader looks; on Linux bin/pixora with its manual page.
install(TARGETS pixora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # The installed tool finds the installed library, not the build's.
  file(RELATIVE_PATH pixora_bin_to_lib /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(pixora PROPERTIES INSTALL_RPATH "$ORIGIN/${pixora_bin_to_lib}")
  install(FILES ${CMAKE_BINARY_DIR}/pixora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES include/pixora/PixoraMobile.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pixora)
if(WIN32)
  # MSVC-built viewers link PixoraMobile.lib. The DLL's PDB goes beside it
  # for Windows' debuggers where the build makes one: clang's lld writes it,
  # g++ leaves DWARF in the DLL.
  install(FILES ${PIXORA_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(PIXORA_INSTALLS_PDB ON)
    install(FILES $<TARGET_FILE_DIR:PixoraMobile>/PixoraMobile.pdb DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
else()
  # The session file reader (PixoraMobile::session): "pixora/sender/session_file.h".
  install(FILES src/sender/session.h src/sender/session_file.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pixora/sender)
  # The header's platform names come from our layer: win32.h and what it and
  # host.h bring in; the layer's internal headers stay out. On Windows the
  # header needs only <windows.h>.
  install(FILES src/platform/win32.h DESTINATION ${PIXORA_INSTALL_PLATFORM_INCLUDEDIR})
  install(FILES
    src/platform/posix/win32_types.h src/platform/posix/win32_kernel.h
    src/platform/posix/win32_gdi.h src/platform/posix/win32_user.h
    src/platform/posix/host.h
    DESTINATION ${PIXORA_INSTALL_PLATFORM_INCLUDEDIR}/posix)
  install(FILES src/platform/host/host_kernel.h src/platform/host/host_graphics.h
    DESTINATION ${PIXORA_INSTALL_PLATFORM_INCLUDEDIR}/host)
endif()

# The guide and its examples go with the package: a viewer developer may have
# nothing else. The examples' projects build from there as they are. On
# Windows only the Win32 viewer: the others need the session reader and the
# POSIX layer, which the Windows package has not.
install(FILES docs/viewer-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(WIN32)
  install(DIRECTORY examples/win32 DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
else()
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

install(EXPORT PixoraMobileTargets NAMESPACE PixoraMobile:: DESTINATION ${pixora_package_dir})
configure_package_config_file(cmake/PixoraMobileConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/PixoraMobileConfig.cmake INSTALL_DESTINATION ${pixora_package_dir})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/PixoraMobileConfig.cmake ${PIXORA_CONFIG_VERSION_FILE}
  DESTINATION ${pixora_package_dir})

if(WIN32)
  set(PIXORA_PC_LIBS "-lPixoraMobile")
else()
  set(PIXORA_PC_LIBS "-lpixora_session -lPixoraMobile -lpixora_platform")
endif()
# The prefix from the file's own place, so that an install under another
# prefix (cmake --install --prefix) still finds its files.
file(RELATIVE_PATH PIXORA_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" PIXORA_PC_TO_PREFIX ${PIXORA_PC_TO_PREFIX})
# Everything but the version now; the build fills that in.
set(PIXORA_VERSION "@PIXORA_VERSION@")
configure_file(cmake/PixoraMobile.pc.in ${CMAKE_CURRENT_BINARY_DIR}/PixoraMobile.pc.in @ONLY)
install(FILES ${PIXORA_PC_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
