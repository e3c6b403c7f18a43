# Builds 32-bit Windows programs as MSVC builds a viewer: clang-cl in the MSVC
# ABI, lld-link, llvm-lib (cmake/msvc_abi.cmake says how without Windows' SDK).
# No MSVC run time exists here, so the programs take none: no default
# libraries, no buffer-security checks, no RTTI, no C++ exceptions; each names
# its own entry point (/ENTRY), calls only Win32 and what it links, and
# defines memset and memcpy where the compiler calls them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/msvc_abi.cmake)

set(CMAKE_C_COMPILER ${PIXORA_CLANG_CL})
set(CMAKE_CXX_COMPILER ${PIXORA_CLANG_CL})
find_program(CMAKE_LINKER NAMES lld-link-14 lld-link REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib-14 llvm-lib REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt-14 llvm-mt REQUIRED)

pixora_msvc_system_libraries()

list(JOIN PIXORA_MSVC_ABI_FLAGS " " abi_flags)
set(CMAKE_C_FLAGS_INIT "${abi_flags} /GS-")
set(CMAKE_CXX_FLAGS_INIT "${abi_flags} /GS-")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/NODEFAULTLIB /SAFESEH /LIBPATH:${PIXORA_MSVC_SYSTEM_LIBRARY_DIR}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
# The compiler checks make a static library: a program needs an entry point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/clang-msvc-i686-rules.cmake)
