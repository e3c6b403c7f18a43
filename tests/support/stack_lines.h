// The frames of a stack trace in a log, "    => %p:%-30s at %s:%d" each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace pxtest {

struct StackLine {
    std::uint64_t pc;
    std::string name;  // without the padding
    std::string file;  // the source file, or the module's text with line 0
    int line;
};

inline std::vector<StackLine> stackLines(const std::string& log) {
    static const std::regex frame("    => ([0-9A-F]{8}):(.*?) * at ([^\n]*):([0-9]+)\r?\n");
    std::vector<StackLine> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it) {
        lines.push_back({std::stoull((*it)[1].str(), nullptr, 16), (*it)[2].str(), (*it)[3].str(),
                         std::stoi((*it)[4].str())});
    }
    return lines;
}

// Whether a frame's file is the source file named (any folder before it).
inline bool inSourceFile(const StackLine& frame, const std::string& name) {
    const std::size_t at = frame.file.size() - std::min(frame.file.size(), name.size() + 1);
    return frame.file.size() > name.size() && frame.file.compare(at + 1, std::string::npos, name) == 0 &&
           (frame.file[at] == '\\' || frame.file[at] == '/');
}

}  // namespace pxtest
