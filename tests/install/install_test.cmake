# Installs the build into a fresh prefix, checks what it holds (the guide and
# every file of examples/ among it) and that every place reports one version,
# then builds the installed examples against it twice, through find_package
# and through pkg-config, and runs them: the message-layout program, and the
# session viewer on sessions that the installed tool records, whose pictures
# must equal the tool's own replay.
# Takes BUILD_DIR, WORK_DIR, SOURCE_DIR (the examples), LIBDIR, DOCDIR, CXX and
# GENERATOR.
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake)

function(expect_version place text)
  if(NOT text STREQUAL version)
    message(FATAL_ERROR "${place} says version \"${text}\", Pixora_GetVersion ${version}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(pkg_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed ${LIBDIR}/libPixoraMobile.so ${LIBDIR}/libPixoraMobile.so.5 include/pixora/PixoraMobile.h
        include/pixora/platform/win32.h include/pixora/platform/posix/host.h ${LIBDIR}/pkgconfig/PixoraMobile.pc
        ${LIBDIR}/cmake/PixoraMobile/PixoraMobileConfig.cmake bin/pixora share/man/man1/pixora.1 ${LIBDIR}/libpixora_session.a
        include/pixora/sender/session.h include/pixora/sender/session_file.h)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

file(READ ${prefix}/share/man/man1/pixora.1 manual)
if(NOT manual MATCHES "pixora cut IN OUT" OR NOT manual MATCHES "\\.TH PIXORA \"1\"")
  message(FATAL_ERROR "the manual page lacks the commands' help:\n${manual}")
endif()

# The installed tool runs from its prefix alone, on the library beside it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/pixora info
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "\nlibrary: ${prefix}/bin/\\.\\./${LIBDIR}/libPixoraMobile\\.so")
  message(FATAL_ERROR "the installed pixora does not run on the installed library: ${result}\n${out}\n${err}")
endif()

# The guide cites the examples: both come with the package, the examples as
# they are in the sources, and they are what the builds below use.
set(examples ${prefix}/${DOCDIR}/examples)
if(NOT EXISTS ${prefix}/${DOCDIR}/viewer-guide.md)
  message(FATAL_ERROR "not installed: ${DOCDIR}/viewer-guide.md")
endif()
file(GLOB_RECURSE example_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(file ${example_files})
  if(NOT EXISTS ${examples}/${file})
    message(FATAL_ERROR "not installed: ${DOCDIR}/examples/${file}")
  endif()
  run(${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/${file} ${examples}/${file})
endforeach()

# The CMake-built examples; their project prints the package's version.
run(${CMAKE_COMMAND} -S ${examples} -B ${WORK_DIR}/cmake-examples -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
string(REGEX MATCH "PixoraMobile ([0-9.]+)" found "${output}")
set(package_version ${CMAKE_MATCH_1})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-examples)

# The same examples through pkg-config; only the include directory itself is
# on the path (no bare platform header such as win32.h).
execute_process(COMMAND ${pkg_env} pkg-config --cflags --libs PixoraMobile libpng libjpeg
  RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know PixoraMobile (or libpng, libjpeg): ${result}")
endif()
run(${pkg_env} pkg-config --cflags-only-I PixoraMobile)
string(STRIP "${output}" include_flags)
string(REGEX REPLACE "^-I([^ ]+)$" "\\1" include_dir "${include_flags}")
file(REAL_PATH "${include_dir}" include_dir)
if(NOT include_dir STREQUAL "${prefix}/include")
  message(FATAL_ERROR "pkg-config's include path: ${include_flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
# pkg-config gives no run path: one program finds the libraries through
# LD_LIBRARY_PATH, the other through the run path the guide tells a viewer to
# link with, and runs without the variable.
run(${CXX} -std=c++20 ${examples}/message_layouts.cpp -o ${WORK_DIR}/pkg-config-message_layouts ${flags})
set(pkg_run ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR})
run(${pkg_env} pkg-config --variable=libdir PixoraMobile)
string(STRIP "${output}" pc_libdir)
run(${CXX} -std=c++20 ${examples}/session_viewer.cpp -o ${WORK_DIR}/pkg-config-session_viewer ${flags}
    -Wl,-rpath,${pc_libdir})

run(${WORK_DIR}/cmake-examples/message_layouts)
run(${pkg_run} ${WORK_DIR}/pkg-config-message_layouts)

set(tool ${prefix}/bin/pixora)
foreach(encoding X R Z T)
  set(session ${WORK_DIR}/session-${encoding}.pxsn)
  run(${tool} record ${session} --encoding ${encoding} --frames 3 --width 320 --height 200)
  run(${tool} replay ${session} --png ${WORK_DIR}/tool-${encoding}.png)
  run(${WORK_DIR}/cmake-examples/session_viewer ${session} ${WORK_DIR}/example-${encoding}.png)
  string(REGEX MATCH "^PixoraMobile ([0-9.]+)" found "${output}")
  set(version ${CMAKE_MATCH_1})
  run(${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/tool-${encoding}.png ${WORK_DIR}/example-${encoding}.png)
endforeach()
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/pkg-config-session_viewer ${WORK_DIR}/session-R.pxsn ${WORK_DIR}/pkg-config-R.png)
run(${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/tool-R.png ${WORK_DIR}/pkg-config-R.png)

# One version: the library's own, the tool's, pkg-config's and the CMake package's.
if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the session viewer printed no library version")
endif()
run(${tool} --version)
string(REGEX REPLACE "^pixora ([0-9.]+)\n$" "\\1" tool_version "${output}")
expect_version("pixora --version" "${tool_version}")
run(${pkg_env} pkg-config --modversion PixoraMobile)
string(STRIP "${output}" pc_version)
expect_version("pkg-config" "${pc_version}")
expect_version("the CMake package" "${package_version}")
