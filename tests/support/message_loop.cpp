#include "message_loop.h"

#include "posix/host.h"

namespace pxtest {

int pumpMessages(int maxTurns) {
    int busy = 0;
    for (int turn = 0; turn < maxTurns; ++turn) {
        const pxhost::LoopTurn done = pxhost::runMessageLoopOnce();
        if (done.timersRun == 0 && done.windowsPainted == 0) {
            break;
        }
        ++busy;
    }
    return busy;
}

}  // namespace pxtest
