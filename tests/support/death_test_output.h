// What the child of a death test writes to standard error for the parent to
// match: the library's debugger output, and the line of a viewer's own signal
// handler installed before the library's.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "posix/host.h"

namespace pxtest {

inline void debugOutputToStderr() {
    pxhost::setDebugSink([](const char* text) { std::fputs(text, stderr); });
}

// Says "own handler" and ends the child with code 7.
inline void ownHandler(int) {
    std::fputs("own handler\n", stderr);
    _exit(7);
}

}  // namespace pxtest
