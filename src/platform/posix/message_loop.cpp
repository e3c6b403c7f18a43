// One turn of the host's message loop of the calling thread: its due timers,
// then the paint cycles of its windows, as each thread of a Win32 program
// serves the windows it made. The
// procedures and handlers run without the layer lock, so they may call the
// layer (set or kill timers, invalidate, paint). What a turn collects is kept
// in scratch lists of the calling thread, so that a turn allocates nothing once
// they have grown; a turn therefore never runs inside another.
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

// Marks every due timer of this thread as run now and returns them, oldest first.
const std::vector<DueTimer>& collectDueTimers(DWORD now) {
    thread_local std::vector<DueTimer> due;
    const std::thread::id self = std::this_thread::get_id();
    LayerLock lock(layerMutex());
    due.clear();
    for (Timer& t : timers()) {
        if (t.thread != self || DWORD(now - t.start) < t.period) continue;
        t.start = now;
        due.push_back(DueTimer{t.window, t.id, t.procedure});
    }
    return due;
}

// The windows of this thread with an invalid region.
const std::vector<HWND>& collectInvalidWindows() {
    thread_local std::vector<HWND> invalid;
    const std::thread::id self = std::this_thread::get_id();
    LayerLock lock(layerMutex());
    invalid.clear();
    for (Window* w : allObjects<Window>()) {
        if (w->live && w->thread == self && !w->invalid.empty()) invalid.push_back(w);
    }
    return invalid;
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
    for (const DueTimer& d : collectDueTimers(now)) {
        {
            LayerLock lock(layerMutex());
            if (!stillSet(d)) continue;
        }
        d.procedure(d.window, WM_TIMER, d.id, now);
        ++turn.timersRun;
    }
    for (HWND hwnd : collectInvalidWindows()) {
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
