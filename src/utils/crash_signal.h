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
    siginfo_t* info;     // as the handler got them, for the chained handler
    void* context;
};

void describeSignal(int signal, siginfo_t& info, ucontext_t& context, CrashSignal& crash);

// The signal each faulting thread is handling, for the dump's exception
// stream and the chained handler: one per thread, as two may fault together.
void setCurrentSignal(const CrashSignal& crash);
const CrashSignal* currentSignal(DWORD threadId);
// Its handling is over (a chained handler dealt with it).
void forgetCurrentSignal(DWORD threadId);

// Called first by the fatal-signal handler: a fault on a thread inside
// runBounded gives that run up, as its time-out does; otherwise it returns.
void leaveBoundedRunOnFault();

}  // namespace ns17::win32
