// Per-system header: the processor context of the calling function where it
// stands: where the crash test, the run-time fault report and the assertion
// routine start their walks. getcontext records the frame it runs in: a macro
// keeps it in the caller's.
#pragma once

#include "win32.h"

#define PX_CAPTURE_CONTEXT(context) RtlCaptureContext(&(context))

// A function that takes a context and reports from it keeps its own frame
// (getcontext cannot be inlined into it).
#define PX_CONTEXT_TAKER __attribute__((noinline))
