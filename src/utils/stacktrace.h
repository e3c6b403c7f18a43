// Stack traces of the calling thread for the assertion routine.
#pragma once

namespace ns17 {

// Logs up to maxFrames frames after skipping `skip`, one
// "    => %p:%-30s at %s:%d" line each at level 4.
void logCallerStack(int maxFrames, int skip);

}  // namespace ns17
