// SetTimer and KillTimer.
#include <algorithm>

#include "gdi_objects.h"
#include "timers.h"
#include "win32_kernel.h"

namespace pxgdi {

std::vector<Timer>& timers() {
    return lasting<std::vector<Timer>>();
}

void dropWindowTimers(HWND window) {
    std::vector<Timer>& list = timers();
    list.erase(std::remove_if(list.begin(), list.end(), [window](const Timer& t) { return t.window == window; }),
               list.end());
}

}  // namespace pxgdi

using namespace pxgdi;

namespace {

Timer* findTimer(HWND window, UINT_PTR id) {
    for (Timer& t : timers()) {
        if (t.window == window && t.id == id) return &t;
    }
    return nullptr;
}

// Identifiers handed out for timers without a window.
UINT_PTR s_nextThreadTimerId = 0x7F00;

}  // namespace

extern "C" {

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
    LayerLock lock(layerMutex());
    const Window* owner = window != nullptr ? lookup<Window>(window) : nullptr;
    if (window != nullptr && owner == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::thread::id thread = owner != nullptr ? owner->thread : std::this_thread::get_id();
    // There is no window procedure to receive WM_TIMER.
    if (procedure == nullptr) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    period = std::clamp<UINT>(period, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    DWORD now = GetTickCount();
    Timer* existing = findTimer(window, id);
    if (window == nullptr && existing == nullptr) {
        do {
            id = s_nextThreadTimerId++;
        } while (id == 0 || findTimer(nullptr, id) != nullptr);
    }
    if (existing != nullptr) {
        existing->period = period;
        existing->start = now;
        existing->procedure = procedure;
        existing->thread = thread;
    } else if (!grown([&] { timers().push_back(Timer{window, id, period, now, procedure, thread}); })) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (window == nullptr) return id;
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    LayerLock lock(layerMutex());
    std::vector<Timer>& list = timers();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->window == window && it->id == id) {
            list.erase(it);
            return TRUE;
        }
    }
    fail(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // extern "C"

std::vector<pxhost::TimerState> pxhost::activeTimers() {
    LayerLock lock(layerMutex());
    std::vector<TimerState> out;
    for (const Timer& t : timers()) out.push_back(TimerState{t.window, t.id, t.period, t.start + t.period});
    return out;
}
