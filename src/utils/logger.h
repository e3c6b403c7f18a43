// The library's one diagnostic channel: every line goes to the current log file
// (when one is open) and to the debugger output. Lines are formatted in fixed
// stack buffers; a log call allocates nothing.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "format_attribute.h"

namespace ns17 {

enum LogLevel : int { LOG_V = 0, LOG_D = 1, LOG_I = 2, LOG_W = 3, LOG_E = 4, LOG_F = 5 };

void logPrint(int level, const char* indent, const char* file, int line, const char* format, ...)
    PX_PRINTF_FORMAT(5, 6);
void logPrintV(int level, const char* indent, const char* file, int line, const char* format,
               va_list args) PX_PRINTF_FORMAT(5, 0);
void logPrintW(int level, const char* indent, const char* file, int line, const wchar_t* format, ...);

// Straight to the debugger output: no prefix, no line feed, never to the file.
void debugPrint(const char* format, ...) PX_PRINTF_FORMAT(1, 2);

// "Error(%u): " or "Error(0x%X): " and the system text up to its first CR,
// in a fixed buffer so that reporting a failure allocates nothing.
struct ErrorText {
    char text[1024];
    const char* c_str() const { return text; }
};
// Code 0 means the calling thread's last error.
ErrorText errorText(std::uint32_t code);

bool logOpenFile(const char* path, int keepBytes, bool unbuffered);
void logFlush();
// Deletes all but the newest `keep` files matching pattern; each removal is
// logged with the caller's location.
void removeOldLogs(const char* pattern, int keep, const char* callerFile = __builtin_FILE(),
                   int callerLine = __builtin_LINE());

// Logs a stack trace, shows the box and ends the process.
[[noreturn]] void assertFail(const char* text);

// Logs "{ name" on entry (with location) and "} name" on every exit.
class TraceScope {
public:
    TraceScope(const char* name, const char* file, int line);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const char* m_name;
};

// The width of the thread-id column, from the thread that loaded the library.
int threadIdColumnWidth();

}  // namespace ns17

#define PX_INDENT "    "
#define PX_CAT2(a, b) a##b
#define PX_CAT(a, b) PX_CAT2(a, b)

// A line with the caller's file name (no directories) and line.
#define PX_LOG(level, ...) ::ns17::logPrint((level), PX_INDENT, __FILE_NAME__, __LINE__, __VA_ARGS__)
// A line without location.
#define PX_LOG_NOLOC(level, ...) ::ns17::logPrint((level), PX_INDENT, nullptr, 0, __VA_ARGS__)
#define PX_TRACE_SCOPE(name) ::ns17::TraceScope PX_CAT(pxTraceScope, __LINE__)((name), __FILE_NAME__, __LINE__)

// A failed system call: its name with location, then the error text.
#define PX_LOG_SYSCALL_FAILED(...)                                 \
    do {                                                           \
        const ::ns17::ErrorText pxErrorText = ::ns17::errorText(0); \
        PX_LOG(::ns17::LOG_E, __VA_ARGS__);                         \
        PX_LOG_NOLOC(::ns17::LOG_E, "    : %s", pxErrorText.text);  \
    } while (0)

// A broken internal precondition ends the process.
#define PX_ASSERT(condition)                                       \
    do {                                                           \
        if (!(condition)) {                                        \
            PX_LOG(::ns17::LOG_E, "%.80s", #condition);            \
            ::ns17::assertFail(#condition);                        \
        }                                                          \
    } while (0)
