// Host side of the kernel services. Declared for both hosts (posix/ and
// windows/); what only our own layer can fake is POSIX-only.
#pragma once

#include <vector>

#include "../win32.h"

namespace pxhost {

// Receives every OutputDebugStringA/W text. Null restores the default: nothing.
using DebugSink = void (*)(const char* text);
using DebugSinkW = void (*)(const wchar_t* text);
void setDebugSink(DebugSink sink);
void setDebugSinkW(DebugSinkW sink);

#ifdef _WIN32
// Windows only: runs body(context) as inside a viewer's
// __except(EXCEPTION_EXECUTE_HANDLER): a structured exception leaving it is
// handled there, the frames inside are unwound (their exception-registration
// records leave the chain; g++ destructors do not run) and its code and
// address come back. False when body returns normally.
struct CaughtException {
    DWORD code;
    const void* address;
};
bool catchStructured(void (*body)(void* context), void* context, CaughtException* caught);
#else
// POSIX-only: Windows shows its own box, ticks and console, and offers no
// hook to replace them from inside the process.

// Answers MessageBoxA. Null restores the default: the text on standard error, IDOK.
using MessageBoxHandler = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void setMessageBoxHandler(MessageBoxHandler handler);

// A settable clock behind GetTickCount; off means the real monotonic clock.
void useTestClock(DWORD ticks);
void advanceTestClock(DWORD milliseconds);
void useRealClock();

// The last 256 SetConsoleTextAttribute calls on standard output, oldest first;
// nothing reaches a terminal.
std::vector<WORD> consoleAttributes();
void clearConsoleAttributes();
#endif

}  // namespace pxhost
