// Per-system header: Windows reports a stack overflow from a second thread,
// so a thread that calls into the library needs nothing on its entry.
#pragma once

#define PX_LIBRARY_ENTRY() static_cast<void>(0)
