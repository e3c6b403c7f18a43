// Per-OS file: the unhandled-exception filter is the set of fatal-signal
// handlers, on an alternate stack, chained to the handlers installed before;
// the pure-call handler is the terminate handler. The run time has no
// invalid-parameter handlers here: they stay "not installed".
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "crash_platform.h"
#include "crash_signal.h"
#include "fault_stack.h"
#include "format_text.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
void* const kNothingBefore = reinterpret_cast<void*>(~std::uintptr_t{0});

struct sigaction g_previous[kSignalCount];
stack_t g_previousStack;
std::terminate_handler g_previousTerminate = nullptr;

// The loading thread's alternate stack; the threads that call in later get
// theirs on their first entry (fault_stack_posix.cpp).
alignas(64) unsigned char g_alternateStack[kFaultStackSize];

int signalIndex(int signal) {
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == signal) return static_cast<int>(i);
    }
    return -1;
}

void* handlerOf(const struct sigaction& action) {
    if ((action.sa_flags & SA_SIGINFO) != 0) {
        return reinterpret_cast<void*>(action.sa_sigaction);
    }
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) {
        return nullptr;
    }
    return reinterpret_cast<void*>(action.sa_handler);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    leaveBoundedRunOnFault();
    CrashSignal crash;
    describeSignal(signal, *info, *static_cast<ucontext_t*>(context), crash);
    setCurrentSignal(crash);
    EXCEPTION_POINTERS pointers{&crash.record, static_cast<ucontext_t*>(context)};
    const LONG result = zMiniDump::topLevelFilter(&pointers);
    if (result == EXCEPTION_CONTINUE_EXECUTION) {
        forgetCurrentSignal(crash.threadId);
        return;
    }
    // The search goes on: the system's handling for this signal, which ends
    // the process. A fault comes back when the instruction runs again; a sent
    // signal is sent again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0) {
        raise(signal);
    }
}

void onTerminate() {
    zMiniDump::reportCrtFault();
    if (g_previousTerminate != nullptr) {
        g_previousTerminate();
    }
    std::abort();
}

}  // namespace

void installCrashHandlers() {
    noteLocalTimeOffset();
    beginThreadFaultStacks();
    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof(g_alternateStack);
    sigaltstack(&alternate, &g_previousStack);

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
    void* previous = handlerOf(g_previous[0]);
    ns17ex::_seh_handler = previous != nullptr ? previous : kNothingBefore;

    g_previousTerminate = std::set_terminate(&onTerminate);
    ns17ex::_purecall_handler =
        g_previousTerminate != nullptr ? reinterpret_cast<void*>(g_previousTerminate) : kNothingBefore;
}

void restoreCrashHandlers() {
    if (ns17ex::_seh_handler != nullptr) {
        for (size_t i = 0; i < kSignalCount; ++i) {
            sigaction(kFatalSignals[i], &g_previous[i], nullptr);
        }
        sigaltstack(&g_previousStack, nullptr);
        endThreadFaultStacks();
    }
    if (ns17ex::_purecall_handler != nullptr) {
        std::set_terminate(g_previousTerminate);
        g_previousTerminate = nullptr;
    }
}

LONG callPreviousFilter(EXCEPTION_POINTERS*) {
    const CrashSignal* crash = currentSignal(GetCurrentThreadId());
    const int index = crash != nullptr ? signalIndex(crash->signal) : -1;
    if (index < 0) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const struct sigaction& previous = g_previous[index];
    if (handlerOf(previous) == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // A handler that returns has dealt with the signal: execution goes on.
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(crash->signal, crash->info, crash->context);
    } else {
        previous.sa_handler(crash->signal);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

void runOnSecondThread(void (*function)(void*), void* argument) { function(argument); }

const void* instructionPointer(const CONTEXT& context) {
    return reinterpret_cast<const void*>(context.uc_mcontext.gregs[REG_RIP]);
}

// The x86 lines with the low halves of the 64-bit registers.
int formatRegisters(char* text, size_t size, const CONTEXT& context) {
    const greg_t* r = context.uc_mcontext.gregs;
    auto low = [](greg_t value) { return static_cast<unsigned>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu); };
    return formatText(text, size,
                      "\n\tEAX: %08X  EBX: %08X  ECX: %08X  EDX: %08X"
                      "\n\tESI: %08X  EDI: %08X  ESP: %08X  EBP: %08X"
                      "\n\tEIP: %08X  EFlags: %08X",
                      low(r[REG_RAX]), low(r[REG_RBX]), low(r[REG_RCX]), low(r[REG_RDX]), low(r[REG_RSI]),
                      low(r[REG_RDI]), low(r[REG_RSP]), low(r[REG_RBP]), low(r[REG_RIP]), low(r[REG_EFL]));
}

}  // namespace ns17::win32
