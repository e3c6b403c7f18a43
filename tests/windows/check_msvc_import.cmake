# Builds tests/windows/exports_probe.cpp as an MSVC-built viewer is built
# (clang-cl in the MSVC ABI, /Gz, /W4 warnings as errors), links it with
# lld-link under /SAFESEH against PixoraMobile.lib and kernel32.lib alone (no
# run time, its own entry point) and runs it beside the DLL under Wine: it
# must print the build's version and exit 0.
# Usage: cmake -DSOURCE_DIR=repository -DIMPORT_LIBRARY=PixoraMobile.lib
#              -DVERSION_FILE=PixoraMobileConfigVersion.cmake -DWORK_DIR=dir
#              -DEMULATOR=wine-run -P check_msvc_import.cmake
include(${SOURCE_DIR}/cmake/msvc_abi.cmake)
include(${SOURCE_DIR}/cmake/read_build_version.cmake)
include(${SOURCE_DIR}/tests/support/run_command.cmake)
find_program(LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
pixora_msvc_system_libraries()

file(MAKE_DIRECTORY ${WORK_DIR})
run(${PIXORA_CLANG_CL} ${PIXORA_MSVC_ABI_FLAGS} /std:c++14 /W4 /WX /Gz /O2 /GS- /c
    -I${SOURCE_DIR}/include /Fo${WORK_DIR}/exports_probe.obj
    -- ${SOURCE_DIR}/tests/windows/exports_probe.cpp)
# Beside PixoraMobile.dll and its import library, where the loader looks.
get_filename_component(build_dir ${IMPORT_LIBRARY} DIRECTORY)
set(probe ${build_dir}/exports_probe.exe)
run(${LLD_LINK} /nologo /SAFESEH /NODEFAULTLIB /ENTRY:probeMain /SUBSYSTEM:CONSOLE
    ${WORK_DIR}/exports_probe.obj ${IMPORT_LIBRARY}
    ${PIXORA_MSVC_SYSTEM_LIBRARY_DIR}/kernel32.lib /OUT:${probe})
run(${EMULATOR} ${probe})

pixora_read_build_version(${VERSION_FILE} version)
if(NOT output STREQUAL "version ${version}\n")
  message(FATAL_ERROR "the probe printed \"${output}\", the build's version is ${version}")
endif()
