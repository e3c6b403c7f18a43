// The tool's command line: positional words and "--name value" options.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tool {

// A command line the command cannot take; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CommandLine {
public:
    // The words after the command. An option is one of allowed, which take
    // a value, or of switches, which take none, each at most once; throws
    // UsageError otherwise.
    CommandLine(const std::vector<std::string>& words, const std::vector<std::string>& allowed,
                const std::vector<std::string>& switches = {});

    const std::vector<std::string>& positional() const { return m_positional; }
    std::optional<std::string> text(const std::string& name) const;
    bool has(const std::string& name) const { return m_options.count(name) != 0; }
    // The option as a whole number from low to high, or fallback when absent.
    int number(const std::string& name, int fallback, int low, int high) const;
    // The option as a decimal number from low to high, or fallback when absent.
    double decimal(const std::string& name, double fallback, double low, double high) const;
    // The option as two whole numbers from low to high joined by separator
    // ("1/2", "10,20", "640x480"), or fallback when absent.
    std::pair<int, int> pair(const std::string& name, char separator, std::pair<int, int> fallback, int low,
                             int high) const;

private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_options;
};

}  // namespace tool
