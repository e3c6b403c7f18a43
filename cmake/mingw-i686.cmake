# Cross-build for 32-bit Windows with mingw-w64's posix-threads compiler (the
# win32-threads one has no std::mutex). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PIXORA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${PIXORA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIXORA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PIXORA_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${PIXORA_MINGW_PREFIX}-objdump)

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
