// Crash handling for the host process: the handlers installed at load and put
// back at unload, the report of a fatal exception and its dump file.
#pragma once

#include <atomic>
#include <cstdint>

#include "exception_guard.h"
#include "win32.h"

namespace ns17ex {

// Each: 0 not installed; all bits set: installed, nothing before; else the
// handler that was installed before.
extern void* _seh_handler;
extern void* _crt_param_handler;
extern void* _crt_tls_param_handler;
extern void* _purecall_handler;
extern std::uint32_t _flags;  // bit 0: midi
extern HMODULE _module;       // names and places the dump file
extern std::atomic<std::uint32_t> _first_code;
extern void* _first_address;

}  // namespace ns17ex

namespace ns17::win32 {

// Exception codes of the report. On POSIX systems the fatal signals map to
// them: SIGSEGV to an access violation (or a stack overflow when the fault is
// in the stack's guard), SIGBUS to an in-page error, SIGFPE's integer division
// and overflow, SIGILL; any other signal to kOtherSignal plus its number.
inline constexpr DWORD kAccessViolation = 0xC0000005;
inline constexpr DWORD kInPageError = 0xC0000006;
inline constexpr DWORD kIllegalInstruction = 0xC000001D;
inline constexpr DWORD kIntegerDivideByZero = 0xC0000094;
inline constexpr DWORD kIntegerOverflow = 0xC0000095;
inline constexpr DWORD kStackOverflow = 0xC00000FD;
inline constexpr DWORD kInvalidCrtParameter = 0xC0000417;
inline constexpr DWORD kOtherSignal = 0xE0000000;
// The crash test of debug command 3: a breakpoint, as a deliberate stop.
inline constexpr DWORD kCrashTest = 0x80000003;

// The report text in its fixed buffer: it is built on a failing thread.
struct SummaryText {
    char text[4096];
};

class zMiniDump {
public:
    static void setUnhandledSEHandler(bool midi);
    static void setDumpModule(HMODULE module);
    static void restoreUnhandledSEHandler();

    static LONG topLevelFilter(EXCEPTION_POINTERS* exception);
    static void reportException(EXCEPTION_POINTERS* exception);
    static SummaryText exceptionSummary(const EXCEPTION_POINTERS* exception);
    // roi: the module's file name for the midi dump, else null. everyThread:
    // the other threads as well (the fatal report's dump and command 3's; on
    // Windows the system's writer lists them always).
    static void writeMiniDump(EXCEPTION_POINTERS* exception, const char* path, const wchar_t* roi,
                              DWORD threadId, bool everyThread = false);
    // The pure-call handler, and the second half of the invalid-parameter one.
    static LONG reportCrtFault();
    // Debug command 3: the report and dump for the calling thread; it goes on.
    static void reportCrashTest();
    // The update guard's "decode-encmsg.dmp" in the current directory.
    static void writeUpdateGuardDump(const ExceptionInfo& info);
};

}  // namespace ns17::win32
