# Compiling as an MSVC-built viewer does, on a machine with neither Windows'
# own SDK nor MSVC's run time: clang-cl (clang in the MSVC ABI of 32-bit
# Windows) reads the Win32 API from mingw-w64's headers.
#
# PIXORA_CLANG_CL          clang-cl
# PIXORA_MSVC_ABI_FLAGS    its flags: the target, and what mingw-w64's headers
#                          take from their own compiler: GNU C's version
#                          macros, and _X86_, which MSVC's <windows.h> derives
#                          from _M_IX86 itself
find_program(PIXORA_CLANG_CL NAMES clang-cl-14 clang-cl REQUIRED)

set(PIXORA_MSVC_ABI_FLAGS --target=i686-pc-windows-msvc -fgnuc-version=4.2.1 -D_X86_=1
  -imsvc /usr/share/mingw-w64/include)
