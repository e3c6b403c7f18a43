// The frames of a stack trace in a log, "    => %p:%-30s at %s:%d" each.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace pxtest {

struct StackLine {
    std::uint64_t pc;
    std::string name;  // without the padding
};

inline std::vector<StackLine> stackLines(const std::string& log) {
    static const std::regex frame("    => ([0-9A-F]{8}):(.*?) * at [^\n]*:[0-9]+\r?\n");
    std::vector<StackLine> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it) {
        lines.push_back({std::stoull((*it)[1].str(), nullptr, 16), (*it)[2].str()});
    }
    return lines;
}

}  // namespace pxtest
