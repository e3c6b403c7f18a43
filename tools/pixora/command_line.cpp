#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tool {

namespace {

bool wholeNumber(const std::string& text, int low, int high, int& result) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, result);
    return error == std::errc() && stop == end && result >= low && result <= high;
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& words, const std::vector<std::string>& allowed,
                         const std::vector<std::string>& switches) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            m_positional.push_back(word);
            continue;
        }
        const std::string name = word.substr(2);
        if (m_options.count(name) != 0) throw UsageError("option " + word + " is given twice");
        if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
            m_options[name] = "";
            continue;
        }
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            throw UsageError("unknown option " + word);
        }
        if (i + 1 == words.size()) throw UsageError("option " + word + " needs a value");
        m_options[name] = words[++i];
    }
}

std::optional<std::string> CommandLine::text(const std::string& name) const {
    const auto it = m_options.find(name);
    if (it == m_options.end()) return std::nullopt;
    return it->second;
}

int CommandLine::number(const std::string& name, int fallback, int low, int high) const {
    const std::optional<std::string> value = text(name);
    if (!value) return fallback;
    int result = 0;
    if (!wholeNumber(*value, low, high, result)) {
        throw UsageError("--" + name + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + *value + "\"");
    }
    return result;
}

double CommandLine::decimal(const std::string& name, double fallback, double low, double high) const {
    const std::optional<std::string> value = text(name);
    if (!value) return fallback;
    double result = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, result);
    if (error != std::errc() || stop != end || !(result >= low && result <= high)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        throw UsageError("--" + name + " takes a number from " + range + ", not \"" + *value + "\"");
    }
    return result;
}

std::pair<int, int> CommandLine::pair(const std::string& name, char separator, std::pair<int, int> fallback,
                                      int low, int high) const {
    const std::optional<std::string> value = text(name);
    if (!value) return fallback;
    const std::size_t split = value->find(separator);
    std::pair<int, int> result;
    if (split == std::string::npos || !wholeNumber(value->substr(0, split), low, high, result.first) ||
        !wholeNumber(value->substr(split + 1), low, high, result.second)) {
        throw UsageError("--" + name + " takes two whole numbers from " + std::to_string(low) + " to " +
                         std::to_string(high) + " as A" + separator + "B, not \"" + *value + "\"");
    }
    return result;
}

}  // namespace tool
