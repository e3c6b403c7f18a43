#include "log_lines.h"

#include <algorithm>
#include <cstdio>

#include "win32.h"

namespace pxtest {

std::string pointerText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*zX", static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<std::size_t>(pointer));
    return text;
}

std::string guardLine(const char* name, const void* pointer, int count, std::uint32_t code,
                      const void* address) {
    char line[256];
    std::snprintf(line, sizeof line, "exception %s(%s,%d): excode=0x%x, pid=%d, eip=%s ---", name,
                  pointerText(pointer).c_str(), count, code,
                  static_cast<int>(GetCurrentProcessId()), pointerText(address).c_str());
    return line;
}

namespace {

std::string levelled(const LogLine& line) { return std::string(1, line.level) + " " + line.message; }

}  // namespace

std::vector<std::string> levelledLines(const LogCapture& capture) {
    std::vector<std::string> result;
    for (const LogLine& line : capture.lines()) result.push_back(levelled(line));
    return result;
}

std::vector<std::string> linesFrom(const LogCapture& capture,
                                   std::initializer_list<const char*> files) {
    std::vector<std::string> result;
    std::vector<std::string> openScopes;
    for (const LogLine& line : capture.lines()) {
        const std::string file = line.location.substr(0, line.location.find(':'));
        const bool ours = std::find(files.begin(), files.end(), file) != files.end();
        bool keep = ours;
        if (ours && line.message.rfind("{ ", 0) == 0) {
            openScopes.push_back(line.message.substr(2));
        } else if (line.location.empty() && line.message.rfind("} ", 0) == 0) {
            const auto scope =
                std::find(openScopes.rbegin(), openScopes.rend(), line.message.substr(2));
            if (scope != openScopes.rend()) {
                openScopes.erase(std::next(scope).base());
                keep = true;
            }
        }
        if (keep) {
            result.push_back(levelled(line));
        }
    }
    return result;
}

std::vector<std::string> screenDecoderLines(const LogCapture& capture) {
    return linesFrom(capture, {"DecorderThread.cpp"});
}

}  // namespace pxtest
