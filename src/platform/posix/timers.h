// The timers of SetTimer, in the order they were first set. Read and changed
// under the layer lock; the message loop of their thread runs their procedures.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "win32_types.h"

namespace pxgdi {

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    DWORD start;  // tick count when it was set or last ran
    TIMERPROC procedure;
    std::thread::id thread;  // whose message loop runs it: the window's, else the setter's
};

std::vector<Timer>& timers();

// Kills every timer of a window that goes away.
void dropWindowTimers(HWND window);

}  // namespace pxgdi
