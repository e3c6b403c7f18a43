// Per-OS file, built with frame pointers and without tail calls: the system's
// capture reads this function's frame.
#include "context_capture.h"

namespace ns17 {

__attribute__((noinline)) void captureCallerContext(CONTEXT& context) { RtlCaptureContext(&context); }

}  // namespace ns17
