// The configuration file reader: the whole INI file parsed at construction into
// a table keyed by name and section, then typed lookups with a fallback.
#pragma once

#include <map>
#include <string>

namespace ns17 {

class INIReader {
public:
    // Reads and parses path completely; every message is logged here.
    explicit INIReader(const char* path);

    // 0 when every line parsed, the number of the first bad line (counted from 1)
    // when some did not, -1 when the file could not be opened. (-2, a memory
    // failure, cannot occur: the parser allocates nothing of its own.)
    int status() const { return m_status; }

    std::string readString(const char* section, const char* name, const char* fallback) const;
    // "true", "yes", "on", "1" and "false", "no", "off", "0", in any case; an
    // empty or missing value gives the fallback silently, anything else with a line.
    bool readBool(const char* section, const char* name, bool fallback) const;

    // name "@" section, lower-cased: sections and names match in any case.
    static std::string keyOf(const char* section, const char* name);

private:
    int m_status;
    std::map<std::string, std::string> m_values;
};

}  // namespace ns17
