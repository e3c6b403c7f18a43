// What every fuzz target sets up once: the library's diagnostics kept quiet
// (no debugger output, no message boxes on standard error).
#pragma once

#include "posix/host.h"

namespace pxfuzz {

inline void quietLibrary() {
    pxhost::setDebugSink(nullptr);
    pxhost::setDebugSinkW(nullptr);
    pxhost::setMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDOK; });
}

}  // namespace pxfuzz
