// Captures the library's log lines through the debugger-output sink.
#pragma once

#include <string>
#include <vector>

namespace pxtest {

// One log line split into its parts.
struct LogLine {
    std::string text;      // the whole line, line feed removed
    char level;            // 'V', 'D', 'I', 'W', 'E' or 'F'
    std::string message;   // after the header, without the location suffix
    std::string location;  // "file:line" of the suffix, or empty
};

LogLine parseLogLine(const std::string& text);

// While alive, every 8- and 16-bit debugger output line is recorded.
// One capture at a time per process.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> messages() const;
    // Messages at one level.
    std::vector<std::string> messages(char level) const;
    bool contains(const std::string& message) const;
    size_t count(const std::string& message) const;
    void clear();
};

}  // namespace pxtest
