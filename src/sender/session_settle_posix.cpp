// Per-OS file: settling a session's window on our layer, which lists its
// timers: wait for the window's next due timer, then paint, until none is left.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "sender/session_player.h"

namespace sender {

void SessionPlayer::settle() {
    paint();
    // A held-back flush restarts its timer at most once per run; the bound
    // keeps a misbehaving one from holding the player.
    for (int wait = 0; wait < MAX_PAINT_TURNS; ++wait) {
        std::optional<DWORD> due;
        for (const pxhost::TimerState& timer : pxhost::activeTimers()) {
            if (timer.window == m_window) due = due ? std::min(*due, timer.dueTick) : timer.dueTick;
        }
        if (!due) return;
        const auto left = std::int32_t(*due - GetTickCount());
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        paint();
    }
}

}  // namespace sender
