# Cross-build for 32-bit Windows: clang for the mingw-w64 target, linked by
# lld, which writes the PDBs that Windows' debuggers read. The C++ run time is
# the posix-threads mingw-w64 g++'s libstdc++ (the win32-threads one has no
# std::mutex). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PIXORA_MINGW_PREFIX i686-w64-mingw32)
set(PIXORA_MINGW_GCC /usr/lib/gcc/${PIXORA_MINGW_PREFIX}/12-posix)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${PIXORA_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${PIXORA_MINGW_PREFIX})
# The mingw-w64 headers and libraries only: clang would add the host's
# /usr/include and /usr/lib otherwise.
set(CMAKE_SYSROOT /usr/${PIXORA_MINGW_PREFIX})
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_OBJDUMP ${PIXORA_MINGW_PREFIX}-objdump)

# clang finds no libstdc++ of its own for this target: g++'s headers and
# libraries, linked by lld, with g++'s crtbegin.o (-B), which registers the
# image's DWARF unwind tables with libgcc's unwinder (mingw-w64's own
# crtbegin.o does not, and no C++ exception would find its handler). g++ adds
# the static winpthread by itself (libstdc++ and libgcc_eh call it); clang
# must be told. Thread-local variables are the system's (clang's default
# here); libstdc++'s own are emulated, as g++ keeps them, so std::call_once
# and what is built on it (std::async, std::promise) do not link.
#
# Frame pointers everywhere: stack walks follow the EBP chain, with or without
# the PDB (crash reports, the run-time's captured contexts, a debugger); the
# PDBs carry no frame data (windows-ld says why).
#
# The instruction-set floor: SSE2, which every 32-bit Windows since 8 requires
# of its processor. Without it the compiler targets the Pentium Pro (x87
# floating point, no __SSE2__), and the SSE2 forms of the run-length decoders
# and FLZ2's match patterns fall back to scalar code. Stacks stay realigned
# where SSE data needs it (a viewer's thread may call with 4-byte alignment).
# The libraries scripts/windows-deps builds get the same floor.
set(CMAKE_C_FLAGS_INIT "-fno-omit-frame-pointer -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-fno-omit-frame-pointer -msse2 -mfpmath=sse -isystem ${PIXORA_MINGW_GCC}/include/c++ \
-isystem ${PIXORA_MINGW_GCC}/include/c++/${PIXORA_MINGW_PREFIX} -isystem ${PIXORA_MINGW_GCC}/include/c++/backward")
# The DWARF unwind tables go into .rdata: libgcc finds them through crtbegin.o's
# symbol, not by name, and Wine's debug-help library, which does look for an
# .eh_frame section in a module without its PDB, fails on lld's tables (they
# hold the end marker of crtend.o before the records of archive members lld
# pulls later) with a read past the table in the middle of a crash report.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--ld-path=${CMAKE_CURRENT_LIST_DIR}/windows-ld -B${PIXORA_MINGW_GCC} -L${PIXORA_MINGW_GCC} -lpthread \
-Wl,--Xlink=-merge:.eh_frame=.rdata")
endforeach()
# llvm-windres makes resources for the machine it runs on unless told.
set(CMAKE_RC_FLAGS_INIT "--target=pe-i386")

# scripts/setup cross-builds libjpeg-turbo and GoogleTest into this prefix.
set(PIXORA_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/deps-windows/prefix)
set(CMAKE_FIND_ROOT_PATH /usr/${PIXORA_MINGW_PREFIX} ${PIXORA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: the DLL and the test programs need nothing beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
