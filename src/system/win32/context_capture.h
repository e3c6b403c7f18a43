// Per-system header: the processor context of the calling function where it
// stands: where the crash test, the run-time fault report and the assertion
// routine start their walks.
#pragma once

#include "win32.h"

namespace ns17 {
// x86 Windows takes a captured context from the frame EBP points to: its
// return address, saved frame pointer and the stack above it. In the library,
// built without frame pointers, EBP points into some frame of the host's.
// This function keeps a frame of its own (its file is built with frame
// pointers), so the context is its caller's just after the call, with the
// registers the caller keeps.
void captureCallerContext(CONTEXT& context);
}  // namespace ns17

#define PX_CAPTURE_CONTEXT(context) ::ns17::captureCallerContext(context)

// A function that takes a context and reports from it is part of its caller:
// the report starts at the caller, whose call of it could otherwise become a
// jump that leaves the caller's frame out of the walk.
#define PX_CONTEXT_TAKER __attribute__((always_inline)) inline
