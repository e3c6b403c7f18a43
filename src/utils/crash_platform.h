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
// Runs function(argument) on a thread of its own and waits for it: for a
// stack overflow, whose thread has no stack left.
void runOnSecondThread(void (*function)(void*), void* argument);

const void* instructionPointer(const CONTEXT& context);
// The register lines of the report, appended at text + length.
int formatRegisters(char* text, size_t size, const CONTEXT& context);

}  // namespace ns17::win32
