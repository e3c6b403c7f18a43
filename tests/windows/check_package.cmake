# Packs the Windows build as `--target package` does (cpack with the build's
# configuration), unpacks the ZIP into a fresh folder and checks what it
# holds. Then viewers of both kinds are built against the unpacked package
# through its CMake package, with mingw-w64 and with clang-cl in the MSVC ABI:
# - the example viewer as the package carries it (examples/win32 under the
#   package's documentation folder, its own CMakeLists.txt), whose two builds
#   the example suite then plays sessions through, comparing their windows
#   with the sessions' last frames;
# - the small consumer of tests/windows/package_consumer, which must get its
#   own kind's import library and, run under Wine, print the package's
#   version.
# Usage: cmake -DSOURCE_DIR=repository -DBUILD_DIR=dir -DWORK_DIR=dir -DCPACK=cpack
#              -DEMULATOR=wine-run -DGENERATOR=Ninja -DDOCDIR=share/doc/PixoraMobile
#              -DEXAMPLE_SUITE=example_viewer_win32_test.exe [-DEXPECT=file...]
#              -P check_package.cmake
include(${SOURCE_DIR}/cmake/read_build_version.cmake)
include(${SOURCE_DIR}/tests/support/run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/cpack)
pixora_read_build_version(${BUILD_DIR}/generated/PixoraMobileConfigVersion.cmake version)
set(zip ${WORK_DIR}/cpack/PixoraMobile-${version}-win32.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK_DIR}/cpack/*.zip)
  message(FATAL_ERROR "no PixoraMobile-${version}-win32.zip; cpack made: ${made}")
endif()

set(package ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${package})
run(${CMAKE_COMMAND} -E chdir ${package} ${CMAKE_COMMAND} -E tar xf ${zip})
foreach(file bin/PixoraMobile.dll lib/PixoraMobile.lib lib/libPixoraMobile.dll.a
    include/pixora/PixoraMobile.h lib/cmake/PixoraMobile/PixoraMobileConfig.cmake
    lib/cmake/PixoraMobile/PixoraMobileConfigVersion.cmake README.txt
    ${DOCDIR}/viewer-guide.md ${DOCDIR}/examples/win32/CMakeLists.txt ${EXPECT})
  if(NOT EXISTS ${package}/${file})
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
# The header stands alone on Windows: none of our platform headers beside it.
if(EXISTS ${package}/include/pixora/platform)
  message(FATAL_ERROR "the package carries include/pixora/platform")
endif()
# Of the examples, only the one that builds on Windows.
file(GLOB examples RELATIVE ${package}/${DOCDIR}/examples ${package}/${DOCDIR}/examples/*)
if(NOT examples STREQUAL "win32")
  message(FATAL_ERROR "the package's examples are \"${examples}\", not only win32")
endif()

if(DEFINED ENV{WINEPREFIX})
  set(wine_prefix $ENV{WINEPREFIX})
else()
  set(wine_prefix ${BUILD_DIR}/wine)
endif()
# The example viewer, built as its README tells a Windows developer, once
# each way; the example suite's pixel cases then play these two builds.
set(example ${package}/${DOCDIR}/examples/win32)
foreach(kind "mingw;mingw-i686.cmake;-DWIN32_VIEWER_NO_CRT=OFF"
             "msvc;clang-msvc-i686.cmake;-DWIN32_VIEWER_NO_CRT=ON")
  list(GET kind 0 name)
  list(GET kind 1 toolchain)
  list(GET kind 2 option)
  set(build ${WORK_DIR}/example-${name})
  run(${CMAKE_COMMAND} -S ${example} -B ${build} -G ${GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/${toolchain} -DCMAKE_BUILD_TYPE=Release
      -DPixoraMobile_DIR=${package}/lib/cmake/PixoraMobile ${option})
  run(${CMAKE_COMMAND} --build ${build})
  if(NOT EXISTS ${build}/PixoraMobile.dll)
    message(FATAL_ERROR "the ${name} example viewer has no PixoraMobile.dll beside it")
  endif()
endforeach()
set(cases "Builds/ExampleViewer.PlaysTheSessionToItsLastFrame/*")
run(${CMAKE_COMMAND} -E env WINEPREFIX=${wine_prefix}
    PIXORA_WIN32_VIEWER_MINGW=${WORK_DIR}/example-mingw/win32_viewer.exe
    PIXORA_WIN32_VIEWER_MSVC=${WORK_DIR}/example-msvc/win32_viewer.exe
    ${EMULATOR} ${EXAMPLE_SUITE} --gtest_filter=${cases})
# A filter that matches nothing passes: each build must have played.
foreach(name mingw msvc)
  if(NOT output MATCHES "\\[       OK \\] Builds/ExampleViewer.PlaysTheSessionToItsLastFrame/${name}_")
    message(FATAL_ERROR "the example suite played no session through the ${name} build:\n${output}")
  endif()
endforeach()

foreach(kind "mingw;mingw-i686.cmake;libPixoraMobile.dll.a" "msvc;clang-msvc-i686.cmake;PixoraMobile.lib")
  list(GET kind 0 name)
  list(GET kind 1 toolchain)
  list(GET kind 2 import_library)
  set(build ${WORK_DIR}/consumer-${name})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/windows/package_consumer -B ${build} -G ${GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/${toolchain} -DCMAKE_BUILD_TYPE=Release
      -DPixoraMobile_DIR=${package}/lib/cmake/PixoraMobile)
  run(${CMAKE_COMMAND} --build ${build})
  file(STRINGS ${build}/linked.txt linked)
  if(NOT linked STREQUAL "${package}/lib/${import_library};${package}/bin/PixoraMobile.dll")
    message(FATAL_ERROR "the ${name} consumer linked ${linked}, not lib/${import_library}")
  endif()
  run(${CMAKE_COMMAND} -E env WINEPREFIX=${wine_prefix} ${EMULATOR} ${build}/exports_probe.exe)
  if(NOT output STREQUAL "version ${version}\n")
    message(FATAL_ERROR "the ${name} consumer printed \"${output}\", the package is ${version}")
  endif()
endforeach()
