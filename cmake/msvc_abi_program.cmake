# Programs built inside the mingw-w64 build as an MSVC-built viewer is built:
# clang-cl in the MSVC ABI with the flags of msvc_abi.cmake at C++14 and /W4,
# lld-link with /SAFESEH (x86 MSVC links' default) against PixoraMobile.lib and
# the system import libraries of msvc_abi.cmake. No MSVC run time exists here,
# so these programs use Win32 alone, with their own entry point, under
# /NODEFAULTLIB.
#
#   pixora_msvc_abi_executable(NAME SOURCES file... ENTRY symbol [INCLUDES directory...]
#                              [SYSTEM_LIBRARIES name...])
# makes ${CMAKE_BINARY_DIR}/NAME.exe (beside PixoraMobile.dll) and the target NAME,
# whose property PIXORA_PROGRAM names the program.
include(${CMAKE_CURRENT_LIST_DIR}/msvc_abi.cmake)
find_program(PIXORA_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
pixora_msvc_system_libraries()

function(pixora_msvc_abi_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ENTRY" "SOURCES;INCLUDES;SYSTEM_LIBRARIES")
  set(includes)
  foreach(directory ${arg_INCLUDES})
    list(APPEND includes -I${directory})
  endforeach()
  set(objects)
  foreach(source ${arg_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.dir/${stem}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${PIXORA_CLANG_CL} ${PIXORA_MSVC_ABI_FLAGS} /nologo /std:c++14 /O2 /W4 /WX /GS- /GR- ${includes}
              /clang:-MD /clang:-MF${object}.d /c /Fo${object} -- ${source}
      DEPFILE ${object}.d
      DEPENDS ${source}
      COMMENT "MSVC ABI: ${source}")
    list(APPEND objects ${object})
  endforeach()
  set(libraries)
  foreach(system ${arg_SYSTEM_LIBRARIES})
    list(APPEND libraries ${PIXORA_MSVC_SYSTEM_LIBRARY_DIR}/${system}.lib)
  endforeach()
  set(program ${CMAKE_BINARY_DIR}/${name}.exe)
  add_custom_command(OUTPUT ${program}
    COMMAND ${PIXORA_LLD_LINK} /nologo /safeseh /nodefaultlib /subsystem:windows /entry:${arg_ENTRY}
            /out:${program} ${objects} ${PIXORA_MSVC_IMPORT_LIBRARY} ${libraries}
    DEPENDS ${objects} ${PIXORA_MSVC_IMPORT_LIBRARY}
    COMMENT "MSVC ABI: linking ${name}.exe")
  add_custom_target(${name} ALL DEPENDS ${program})
  add_dependencies(${name} pixora_msvc_import_library)
  set_target_properties(${name} PROPERTIES PIXORA_PROGRAM ${program})
endfunction()
