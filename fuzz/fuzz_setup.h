// What every fuzz target sets up once: the library's diagnostics kept quiet
// (no message boxes on standard error; the log lines only when the variable
// PIXORA_FUZZ_LOG is set, to look into one input).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "posix/host.h"

namespace pxfuzz {

inline void quietLibrary() {
    if (std::getenv("PIXORA_FUZZ_LOG") != nullptr) {
        pxhost::setDebugSink([](const char* text) { std::fputs(text, stderr); });
    }
    pxhost::setMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDOK; });
}

}  // namespace pxfuzz
