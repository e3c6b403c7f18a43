// One turn of the host's message loop: due timers, then paint cycles. The
// procedures and handlers run without the layer lock, so they may call the
// layer (set or kill timers, invalidate, paint).
#include "gdi_objects.h"
#include "timers.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

struct DueTimer {
    HWND window;
    UINT_PTR id;
    TIMERPROC procedure;
};

// Marks every due timer as run now and returns them, oldest first.
std::vector<DueTimer>& collectDueTimers(DWORD now) {
    thread_local std::vector<DueTimer> due;
    due.clear();
    for (Timer& t : timers()) {
        if (DWORD(now - t.start) < t.period) continue;
        t.start = now;
        due.push_back(DueTimer{t.window, t.id, t.procedure});
    }
    return due;
}

// Still set as it was collected: an earlier procedure may have killed or
// replaced it.
bool stillSet(const DueTimer& d) {
    for (const Timer& t : timers()) {
        if (t.window == d.window && t.id == d.id) return t.procedure == d.procedure;
    }
    return false;
}

}  // namespace

pxhost::LoopTurn pxhost::runMessageLoopOnce() {
    LoopTurn turn{0, 0};
    DWORD now = GetTickCount();
    std::vector<DueTimer> due;
    {
        LayerLock lock(layerMutex());
        due = collectDueTimers(now);
    }
    for (const DueTimer& d : due) {
        {
            LayerLock lock(layerMutex());
            if (!stillSet(d)) continue;
        }
        d.procedure(d.window, WM_TIMER, d.id, now);
        ++turn.timersRun;
    }
    std::vector<HWND> invalid;
    {
        LayerLock lock(layerMutex());
        for (Window* w : allObjects<Window>()) {
            if (w->live && !w->invalid.empty()) invalid.push_back(w);
        }
    }
    for (HWND hwnd : invalid) {
        PaintHandler handler;
        {
            LayerLock lock(layerMutex());
            Window* w = lookup<Window>(hwnd);
            if (w == nullptr || w->invalid.empty()) continue;
            if (!w->paintHandler) {
                w->invalid.clear();
                w->erase = false;
                continue;
            }
            handler = w->paintHandler;
        }
        handler(hwnd);
        ++turn.windowsPainted;
    }
    return turn;
}
