// Per-OS file: settling a session's window on Windows, which lists no timers:
// wait out the flush throttle's period until a turn finds neither a due timer
// nor a window to paint.
#include <chrono>
#include <thread>

#include "sender/session_player.h"

namespace sender {

void SessionPlayer::settle() {
    paint();
    // A held-back flush restarts its timer at most once per run; the bound
    // keeps a misbehaving one from holding the player.
    for (int wait = 0; wait < MAX_PAINT_TURNS; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        const pxhost::LoopTurn turn = pxhost::runMessageLoopOnce();
        if (turn.timersRun == 0 && turn.windowsPainted == 0) return;
        paint();
    }
}

}  // namespace sender
