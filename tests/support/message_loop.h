// The viewer's message loop on the POSIX host, for tests.
#pragma once

namespace pxtest {

// Message-loop turns until one runs no timer and paints no window, at most
// maxTurns; returns the turns that did something.
int pumpMessages(int maxTurns = 16);

}  // namespace pxtest
