// Per-system header: the processor context of the calling function where it
// stands: where the crash test, the run-time fault report and the assertion
// routine start their walks. getcontext records the frame it runs in: a macro
// keeps it in the caller's.
#pragma once

#include "win32.h"

#define PX_CAPTURE_CONTEXT(context) RtlCaptureContext(&(context))
