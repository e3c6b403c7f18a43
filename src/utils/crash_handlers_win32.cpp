// Per-OS file: the process's unhandled-exception filter and the run-time
// library's invalid-parameter and pure-call handlers. The run time is mingw's
// msvcrt, which may lack the handler functions: each is looked up by name and
// one that is missing stays "not installed". The library's own code is built
// by g++, whose pure virtual calls end in the C++ run time's terminate handler,
// so that one is installed as well.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "crash_platform.h"
#include "dll_loader.h"
#include "format_text.h"
#include "logger.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

void* const kNothingBefore = reinterpret_cast<void*>(~std::uintptr_t{0});

using InvalidParameterHandler = void(__cdecl*)(const wchar_t* expression, const wchar_t* function,
                                               const wchar_t* file, unsigned line, std::uintptr_t reserved);
using InvalidParameterSetter = InvalidParameterHandler(__cdecl*)(InvalidParameterHandler handler);
using PureCallHandler = void(__cdecl*)();
using PureCallSetter = PureCallHandler(__cdecl*)(PureCallHandler handler);

LONG WINAPI systemFilter(EXCEPTION_POINTERS* exception) { return zMiniDump::topLevelFilter(exception); }

void __cdecl onInvalidCrtParameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                   unsigned line, std::uintptr_t) {
    logPrintW(LOG_E, PX_INDENT, nullptr, 0, L"Invalid crt args %s():%s at %s:%d", function, expression, file,
              static_cast<int>(line));
    zMiniDump::reportCrtFault();
}

void __cdecl onPureCall() { zMiniDump::reportCrtFault(); }

std::terminate_handler g_previousTerminate = nullptr;

void onTerminate() {
    zMiniDump::reportCrtFault();
    if (g_previousTerminate != nullptr) {
        g_previousTerminate();
    }
    std::abort();
}

template <class Setter>
Setter runTimeFunction(const char* name) {
    return reinterpret_cast<Setter>(findFunction("msvcrt", name));
}

void* stored(void* previous) { return previous != nullptr ? previous : kNothingBefore; }
template <class Handler>
Handler restored(void* value) {
    return value == kNothingBefore ? nullptr : reinterpret_cast<Handler>(value);
}

}  // namespace

void installCrashHandlers() {
    ns17ex::_seh_handler = stored(reinterpret_cast<void*>(SetUnhandledExceptionFilter(&systemFilter)));
    if (auto set = runTimeFunction<InvalidParameterSetter>("_set_invalid_parameter_handler")) {
        ns17ex::_crt_param_handler = stored(reinterpret_cast<void*>(set(&onInvalidCrtParameter)));
    }
    if (auto set = runTimeFunction<InvalidParameterSetter>("_set_thread_local_invalid_parameter_handler")) {
        ns17ex::_crt_tls_param_handler = stored(reinterpret_cast<void*>(set(&onInvalidCrtParameter)));
    }
    if (auto set = runTimeFunction<PureCallSetter>("_set_purecall_handler")) {
        ns17ex::_purecall_handler = stored(reinterpret_cast<void*>(set(&onPureCall)));
    }
    g_previousTerminate = std::set_terminate(&onTerminate);
}

void restoreCrashHandlers() {
    if (ns17ex::_seh_handler != nullptr) {
        SetUnhandledExceptionFilter(restored<LPTOP_LEVEL_EXCEPTION_FILTER>(ns17ex::_seh_handler));
    }
    if (ns17ex::_crt_param_handler != nullptr) {
        if (auto set = runTimeFunction<InvalidParameterSetter>("_set_invalid_parameter_handler")) {
            set(restored<InvalidParameterHandler>(ns17ex::_crt_param_handler));
        }
    }
    if (ns17ex::_crt_tls_param_handler != nullptr) {
        if (auto set = runTimeFunction<InvalidParameterSetter>("_set_thread_local_invalid_parameter_handler")) {
            set(restored<InvalidParameterHandler>(ns17ex::_crt_tls_param_handler));
        }
    }
    if (ns17ex::_purecall_handler != nullptr) {
        if (auto set = runTimeFunction<PureCallSetter>("_set_purecall_handler")) {
            set(restored<PureCallHandler>(ns17ex::_purecall_handler));
        }
    }
    if (ns17ex::_seh_handler != nullptr) {
        std::set_terminate(g_previousTerminate);
        g_previousTerminate = nullptr;
    }
}

LONG callPreviousFilter(EXCEPTION_POINTERS* exception) {
    return reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(ns17ex::_seh_handler)(exception);
}

namespace {

struct ThreadJob {
    void (*function)(void*);
    void* argument;
};

DWORD WINAPI runJob(LPVOID argument) {
    auto* job = static_cast<ThreadJob*>(argument);
    job->function(job->argument);
    return 0;
}

// Without an allocation of ours: the heap's lock may be held. A job given up
// at its time-out may go on with what it was given; the process is ending then.
bool runOnThread(void (*function)(void*), void* argument, DWORD milliseconds) {
    ThreadJob job{function, argument};
    HANDLE thread = CreateThread(nullptr, 0, &runJob, &job, 0, nullptr);
    if (thread == nullptr) {
        function(argument);
        return true;
    }
    const bool finished = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return finished;
}

}  // namespace

void runOnSecondThread(void (*function)(void*), void* argument) { runOnThread(function, argument, INFINITE); }

bool runBounded(DWORD milliseconds, void (*function)(void*), void* argument) {
    return runOnThread(function, argument, milliseconds);
}

void crashLocalTime(SYSTEMTIME& now) { GetLocalTime(&now); }

const void* instructionPointer(const CONTEXT& context) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(context.Eip));
}

int formatRegisters(char* text, size_t size, const CONTEXT& context) {
    return formatText(text, size,
                      "\n\tEAX: %08X  EBX: %08X  ECX: %08X  EDX: %08X"
                      "\n\tESI: %08X  EDI: %08X  ESP: %08X  EBP: %08X"
                      "\n\tEIP: %08X  EFlags: %08X",
                      static_cast<unsigned>(context.Eax), static_cast<unsigned>(context.Ebx),
                      static_cast<unsigned>(context.Ecx), static_cast<unsigned>(context.Edx),
                      static_cast<unsigned>(context.Esi), static_cast<unsigned>(context.Edi),
                      static_cast<unsigned>(context.Esp), static_cast<unsigned>(context.Ebp),
                      static_cast<unsigned>(context.Eip), static_cast<unsigned>(context.EFlags));
}

}  // namespace ns17::win32
