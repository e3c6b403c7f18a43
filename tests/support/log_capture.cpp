#include "log_capture.h"

#include <algorithm>
#include <mutex>

#include "posix/host.h"

namespace pxtest {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_raw;

void capture(const char* text) {
    std::lock_guard lock(g_mutex);
    g_raw.emplace_back(text);
}

void captureW(const wchar_t* text) {
    std::string narrow;
    for (const wchar_t* p = text; *p != 0; ++p) {
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    }
    capture(narrow.c_str());
}

bool isTimeAt(const std::string& text, size_t i) {
    auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    return i + 12 <= text.size() && digit(i) && digit(i + 1) && text[i + 2] == ':' &&
           text[i + 5] == ':' && text[i + 8] == '.';
}

}  // namespace

LogLine parseLogLine(const std::string& raw) {
    LogLine line;
    line.text = raw;
    if (!line.text.empty() && line.text.back() == '\n') {
        line.text.pop_back();
    }
    line.level = line.text.empty() ? '\0' : line.text[0];
    // Header: "L.pid:tid<fill> hh:mm:ss.mmm <indent of four> ".
    size_t message = 0;
    for (size_t i = line.text.find(' '); i != std::string::npos; i = line.text.find(' ', i + 1)) {
        if (isTimeAt(line.text, i + 1)) {
            message = std::min(line.text.size(), i + 1 + 12 + 1 + 4 + 1);
            break;
        }
    }
    line.message = line.text.substr(message);
    size_t at = line.message.rfind(" at ");
    if (at != std::string::npos && line.message.find(':', at) != std::string::npos &&
        line.message.find(' ', at + 4) == std::string::npos) {
        line.location = line.message.substr(at + 4);
        line.message.erase(at);
    }
    return line;
}

LogCapture::LogCapture() {
    clear();
    pxhost::setDebugSink(&capture);
    pxhost::setDebugSinkW(&captureW);
}

LogCapture::~LogCapture() {
    pxhost::setDebugSink(nullptr);
    pxhost::setDebugSinkW(nullptr);
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(g_mutex);
    std::vector<LogLine> result;
    for (const auto& raw : g_raw) {
        result.push_back(parseLogLine(raw));
    }
    return result;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) {
        result.push_back(line.message);
    }
    return result;
}

std::vector<std::string> LogCapture::messages(char level) const {
    std::vector<std::string> result;
    for (const auto& line : lines()) {
        if (line.level == level) {
            result.push_back(line.message);
        }
    }
    return result;
}

bool LogCapture::contains(const std::string& message) const { return count(message) > 0; }

size_t LogCapture::count(const std::string& message) const {
    auto all = messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
}

void LogCapture::clear() {
    std::lock_guard lock(g_mutex);
    g_raw.clear();
}

}  // namespace pxtest
