// Per-system header: the stack a thread's fatal-fault report runs on. A stack
// overflow leaves the faulting thread no room for its signal handler, so every
// thread that calls into the library is given an alternate signal stack of its
// own on its first entry, through PX_LIBRARY_ENTRY at the top of each exported
// function and interface operation; the stack goes when the thread ends.
#pragma once

namespace ns17::win32 {

// The thread's alternate signal stack: kept when it has one as large as
// ours, else ours, the one it had being put back when it ends.
void prepareThreadForFaults();
// From the installation of the handlers to their restoration.
void beginThreadFaultStacks();
void endThreadFaultStacks();

}  // namespace ns17::win32

#define PX_LIBRARY_ENTRY() ::ns17::win32::prepareThreadForFaults()
