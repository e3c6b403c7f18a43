// Per-OS header: a fatal signal as the exception record of the report, and
// what the dump writer keeps of it.
#pragma once

#include <signal.h>

#include "win32.h"

namespace ns17::win32 {

struct CrashSignal {
    EXCEPTION_RECORD record;
    int signal;
    int code;            // si_code
    void* faultAddress;  // si_addr
    DWORD threadId;
};

void describeSignal(int signal, const siginfo_t& info, const ucontext_t& context, CrashSignal& crash);

// The signal of the thread now being reported, for the dump's exception stream.
void setCurrentSignal(const CrashSignal& crash);
const CrashSignal* currentSignal(DWORD threadId);

// Called first by the fatal-signal handler: a fault on a thread inside
// runBounded gives that run up, as its time-out does; otherwise it returns.
void leaveBoundedRunOnFault();

}  // namespace ns17::win32
