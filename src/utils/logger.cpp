#include "logger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>

#include "path.h"
#include "print_format.h"
#include "stacktrace.h"
#include "win32.h"

namespace ns17 {
namespace {

constexpr size_t kHeaderLimit = 64;
constexpr size_t kMessageLimit = 1024;
constexpr size_t kSuffixLimit = 256;

struct LoggerState {
    DWORD processId;
    int threadIdWidth;
    void(WINAPI* sink)(LPCSTR);
    void(WINAPI* sinkW)(LPCWSTR);
};

// Computed once, during the library's static initialisation, on the loading thread.
const LoggerState& loggerState() {
    static const LoggerState state = [] {
        DWORD tid = GetCurrentThreadId();
        int digitsLess1 = tid > 0 ? static_cast<int>(std::log10(static_cast<double>(tid))) : 0;
        return LoggerState{GetCurrentProcessId(), 11 - digitsLess1, &OutputDebugStringA,
                           &OutputDebugStringW};
    }();
    return state;
}
[[maybe_unused]] const LoggerState& g_initialisedAtLoad = loggerState();

FILE* g_logFile = nullptr;

// Clamps a snprintf result to what the buffer of `limit` characters kept.
size_t keptLength(int written, size_t limit) {
    if (written < 0) {
        return 0;
    }
    return static_cast<size_t>(written) >= limit ? limit - 1 : static_cast<size_t>(written);
}

void colouredOutput(int level, const auto& emit) {
    if (level < LOG_W) {
        emit();
        return;
    }
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTextAttribute(console, level == LOG_W
                                         ? FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_GREEN
                                         : FOREGROUND_INTENSITY | FOREGROUND_RED);
    emit();
    SetConsoleTextAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
}

char levelLetter(int level) {
    return level >= 0 && level <= LOG_F ? "VDIWEF"[level] : '?';
}

size_t formatHeader(char* out, int level, const char* indent) {
    const LoggerState& state = loggerState();
    SYSTEMTIME now;
    GetLocalTime(&now);
    int written = std::snprintf(out, kHeaderLimit, "%c.%d:%-*d %02d:%02d:%02d.%03d %.4s ",
                                levelLetter(level), static_cast<int>(state.processId),
                                state.threadIdWidth, static_cast<int>(GetCurrentThreadId()),
                                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                indent != nullptr ? indent : "");
    return keptLength(written, kHeaderLimit);
}

size_t formatSuffix(char* out, const char* file, int line) {
    int written = file != nullptr ? std::snprintf(out, kSuffixLimit, " at %s:%d\n", file, line)
                                  : std::snprintf(out, kSuffixLimit, "\n");
    return keptLength(written, kSuffixLimit);
}

}  // namespace

void logPrint(int level, const char* indent, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logPrintV(level, indent, file, line, format, args);
    va_end(args);
}

void logPrintV(int level, const char* indent, const char* file, int line, const char* format,
               va_list args) {
    char buffer[kHeaderLimit + kMessageLimit + kSuffixLimit];
    size_t length = formatHeader(buffer, level, indent);

    char portable[kMessageLimit * 2];
    int written = std::vsnprintf(buffer + length, kMessageLimit,
                                 portablePrintFormat(format, portable, sizeof(portable)), args);
    length += keptLength(written, kMessageLimit);
    length += formatSuffix(buffer + length, file, line);

    if (g_logFile != nullptr) {
        std::fwrite(buffer, 1, length, g_logFile);
    }
    colouredOutput(level, [&] { loggerState().sink(buffer); });
}

void logPrintW(int level, const char* indent, const char* file, int line, const wchar_t* format,
               ...) {
    char header[kHeaderLimit];
    char suffix[kSuffixLimit];
    size_t headerLength = formatHeader(header, level, indent);
    size_t suffixLength = formatSuffix(suffix, file, line);

    wchar_t buffer[kHeaderLimit + kMessageLimit + kSuffixLimit];
    size_t length = 0;
    for (size_t i = 0; i < headerLength; ++i) {
        buffer[length++] = static_cast<unsigned char>(header[i]);
    }
    wchar_t portable[kMessageLimit * 2];
    va_list args;
    va_start(args, format);
    int written = std::vswprintf(buffer + length, kMessageLimit,
                                 portablePrintFormatW(format, portable, kMessageLimit * 2), args);
    va_end(args);
    // vswprintf reports a cut as -1; the buffer then holds the first 1023 characters.
    if (written < 0) {
        buffer[length + kMessageLimit - 1] = L'\0';
        written = static_cast<int>(std::wcslen(buffer + length));
    }
    length += keptLength(written, kMessageLimit);
    for (size_t i = 0; i <= suffixLength; ++i) {
        buffer[length + i] = static_cast<unsigned char>(suffix[i]);
    }
    length += suffixLength;

    if (g_logFile != nullptr) {
        char narrow[sizeof(buffer) / sizeof(buffer[0])];
        for (size_t i = 0; i < length; ++i) {
            narrow[i] = buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
        }
        std::fwrite(narrow, 1, length, g_logFile);
    }
    colouredOutput(level, [&] { loggerState().sinkW(buffer); });
}

void debugPrint(const char* format, ...) {
    char buffer[1024];
    char portable[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), portablePrintFormat(format, portable, sizeof(portable)),
                   args);
    va_end(args);
    OutputDebugStringA(buffer);
}

ErrorText errorText(std::uint32_t code) {
    ErrorText result{};
    if (code == 0) {
        code = GetLastError();
    }
    constexpr size_t kPrefixLimit = 128;
    int written = static_cast<std::int32_t>(code) < 0
                      ? std::snprintf(result.text, kPrefixLimit, "Error(0x%X): ", code)
                      : std::snprintf(result.text, kPrefixLimit, "Error(%u): ", code);
    size_t length = keptLength(written, kPrefixLimit);

    char* message = nullptr;
    DWORD got = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               reinterpret_cast<LPSTR>(&message), 0, nullptr);
    if (got != 0 && message != nullptr) {
        size_t textLength = std::strcspn(message, "\r");
        size_t room = sizeof(result.text) - 1 - length;
        if (textLength > room) {
            textLength = room;
        }
        std::memcpy(result.text + length, message, textLength);
        result.text[length + textLength] = '\0';
        LocalFree(message);
    }
    return result;
}

bool logOpenFile(const char* path, int /*keepBytes: only truncation is used*/, bool unbuffered) {
    if (g_logFile != nullptr) {
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
    if (path == nullptr || path[0] == '\0') {
        return true;
    }
    g_logFile = std::fopen(path, "w+");
    if (g_logFile != nullptr && unbuffered) {
        std::setvbuf(g_logFile, nullptr, _IONBF, 0);
    }
    return g_logFile != nullptr;
}

void logFlush() {
    if (g_logFile != nullptr) {
        std::fflush(g_logFile);
    }
}

void removeOldLogs(const char* pattern, int keep, const char* callerFile, int callerLine) {
    std::string full = pattern;
    size_t separator = full.rfind(kPathSeparator);
    std::string directory = separator == std::string::npos ? "" : full.substr(0, separator + 1);

    std::set<std::string> paths;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            paths.insert(directory + entry.cFileName);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }

    long remove = static_cast<long>(paths.size()) - keep;
    const char* file = fileNameOf(callerFile);
    for (auto it = paths.begin(); remove > 0 && it != paths.end(); ++it, --remove) {
        logPrint(LOG_I, PX_INDENT, file, callerLine, "file removed: %s", it->c_str());
        DeleteFileA(it->c_str());
    }
}

void assertFail(const char* text) {
    logCallerStack(12, 2);
    const char* shown = text != nullptr ? text : "Assertion failed!";
    MessageBoxA(nullptr, shown, "Assertion failed!", MB_ICONSTOP);
    std::abort();
}

TraceScope::TraceScope(const char* name, const char* file, int line) : m_name(name) {
    logPrint(LOG_V, PX_INDENT, file, line, "{ %s", name);
}

TraceScope::~TraceScope() { logPrint(LOG_V, PX_INDENT, nullptr, 0, "} %s", m_name); }

int threadIdColumnWidth() { return loggerState().threadIdWidth; }

}  // namespace ns17
