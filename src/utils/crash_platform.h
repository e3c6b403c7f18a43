// What the crash handling needs of its platform; one per-OS file each.
#pragma once

#include "win32.h"

namespace ns17::win32 {

// Installs the fatal-exception hooks and the run-time fault handlers, storing
// each previous handler in its ns17ex variable.
void installCrashHandlers();
// Puts every stored previous handler back.
void restoreCrashHandlers();
// Calls the filter installed before ours; returns its filter result.
LONG callPreviousFilter(EXCEPTION_POINTERS* exception);
// Runs function(argument) where a thread whose stack overflowed has room, and
// waits for it: on Windows a thread of its own; on POSIX systems the signal
// handler runs on the thread's alternate stack already, which is that room.
void runOnSecondThread(void (*function)(void*), void* argument);
// Runs function(argument) for at most `milliseconds` and gives it up after
// that (on POSIX systems also on a fault of its own): the steps of a report
// that may wait for a lock another thread holds, or meet a damaged heap.
// True when it ran to its end.
bool runBounded(DWORD milliseconds, void (*function)(void*), void* argument);

// Room for the report on a thread whose own stack may be gone.
inline constexpr size_t kFaultStackSize = 512 * 1024;

// The local time through no lock and no allocation, for the dump's name.
void crashLocalTime(SYSTEMTIME& now);
// POSIX systems: notes the offset of local time from the clock that
// crashLocalTime adds, at installation and at each thread's first entry.
void noteLocalTimeOffset();
// The path of the module the dump is named after, noted when it is set
// (empty when unknown): looking it up at a crash takes the loader's lock.
const char* dumpModulePath();

const void* instructionPointer(const CONTEXT& context);
// The register lines of the report, appended at text + length.
int formatRegisters(char* text, size_t size, const CONTEXT& context);

}  // namespace ns17::win32
