// Host side of the kernel services.
#pragma once

#include <vector>

#include "win32_types.h"

namespace pxhost {

// Receives every OutputDebugStringA/W text. Null restores the default: nothing.
using DebugSink = void (*)(const char* text);
using DebugSinkW = void (*)(const wchar_t* text);
void setDebugSink(DebugSink sink);
void setDebugSinkW(DebugSinkW sink);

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

}  // namespace pxhost
