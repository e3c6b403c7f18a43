# Building as an MSVC-built viewer is built, on a machine with neither
# Windows' own SDK nor MSVC's run time: clang-cl (clang in the MSVC ABI of
# 32-bit Windows) reads the Win32 API from mingw-w64's headers, and lld-link
# links against system import libraries made from mingw-w64's. Included by the
# toolchain file cmake/clang-msvc-i686.cmake and by the checks of the build.
#
# PIXORA_CLANG_CL          clang-cl
# PIXORA_MSVC_ABI_FLAGS    its flags: the target, and what mingw-w64's headers
#                          take from their own compiler: GNU C's version
#                          macros, and _X86_, which MSVC's <windows.h> derives
#                          from _M_IX86 itself
# pixora_msvc_system_libraries()
#                          makes the import libraries of the system DLLs
#                          PIXORA_MSVC_SYSTEM_LIBRARIES (those CMake links by
#                          default but uuid.lib, a static library of MSVC's SDK)
#                          in PIXORA_MSVC_SYSTEM_LIBRARY_DIR, once
find_program(PIXORA_CLANG_CL NAMES clang-cl-14 clang-cl REQUIRED)
find_program(PIXORA_LLVM_NM NAMES llvm-nm-14 llvm-nm REQUIRED)
find_program(PIXORA_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

set(PIXORA_MSVC_ABI_FLAGS --target=i686-pc-windows-msvc -fgnuc-version=4.2.1 -D_X86_=1
  -imsvc /usr/share/mingw-w64/include)
set(PIXORA_MSVC_SYSTEM_LIBRARIES kernel32 user32 gdi32 winspool shell32 ole32 oleaut32 comdlg32
  advapi32)
set(PIXORA_MSVC_SYSTEM_LIBRARY_DIR ${CMAKE_CURRENT_LIST_DIR}/../build/deps-msvc/lib)

# mingw-w64's import libraries are archives of objects without the mark of
# safe exception handlers, which lld-link refuses under /SAFESEH (32-bit MSVC
# links use it by default). The names they import make a short-import library
# instead, the form MSVC's own are in. Made once, under a lock: configures
# in parallel share the directory.
function(pixora_msvc_system_libraries)
  set(directory ${PIXORA_MSVC_SYSTEM_LIBRARY_DIR})
  file(MAKE_DIRECTORY ${directory})
  file(LOCK ${directory}/.lock GUARD FUNCTION)
  foreach(name ${PIXORA_MSVC_SYSTEM_LIBRARIES})
    set(library ${directory}/${name}.lib)
    if(EXISTS ${library})
      continue()
    endif()
    execute_process(COMMAND ${PIXORA_LLVM_NM} -P /usr/i686-w64-mingw32/lib/lib${name}.a
      OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    # "__imp__GetStdHandle@4 I ...": the export GetStdHandle, stdcall, 4 bytes.
    string(REGEX MATCHALL "__imp__[^ \n]+ I" imports "${symbols}")
    list(TRANSFORM imports REPLACE "^__imp__([^ ]+) I$" "\\1")
    list(REMOVE_DUPLICATES imports)
    list(JOIN imports "\n" exports)
    file(WRITE ${directory}/${name}.def "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")
    # -k: the DLL's names carry no @bytes; the linker's symbols do.
    execute_process(COMMAND ${PIXORA_LLVM_DLLTOOL} -m i386 -k -d ${directory}/${name}.def
      -l ${library}.part COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${library}.part ${library})
  endforeach()
endfunction()
