#include "INIReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "logger.h"

namespace ns17 {
namespace {

// fgets keeps one character for the terminator: lines are read 199 at a time.
constexpr int kLineBuffer = 200;
constexpr size_t kNameLimit = 49;

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char* rightStripped(char* text) {
    char* end = text + std::strlen(text);
    while (end > text && isSpace(end[-1])) {
        *--end = '\0';
    }
    return text;
}

char* leftSkipped(char* text) {
    while (*text != '\0' && isSpace(*text)) {
        ++text;
    }
    return text;
}

// The first of `stops` (none when null), or the ';' of an inline comment (one
// directly after white space), or the end of the text.
char* findStopOrComment(char* text, const char* stops) {
    bool afterSpace = false;
    while (*text != '\0' && (stops == nullptr || std::strchr(stops, *text) == nullptr) &&
           !(afterSpace && *text == ';')) {
        afterSpace = isSpace(*text);
        ++text;
    }
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

void storePair(std::map<std::string, std::string>& values, const std::string& section,
               const char* name, const char* value) {
    auto [entry, isNew] = values.try_emplace(INIReader::keyOf(section.c_str(), name), value);
    if (!isNew) {
        entry->second += '\n';
        entry->second += value;
    }
}

// Returns 0, or the number of the first line that did not parse.
int parseLines(std::FILE* file, std::map<std::string, std::string>& values) {
    char line[kLineBuffer];
    std::string section;
    int lineNumber = 0;
    int firstBad = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        ++lineNumber;
        char* start = leftSkipped(rightStripped(line));
        if (*start == '\0' || *start == ';' || *start == '#') {
            continue;
        }
        bool good = false;
        if (*start == '[') {
            char* end = findStopOrComment(start + 1, "]");
            if (*end == ']') {
                section.assign(start + 1, std::min(static_cast<size_t>(end - start - 1), kNameLimit));
                good = true;
            }
        } else {
            char* end = findStopOrComment(start, "=:");
            if (*end == '=' || *end == ':') {
                *end = '\0';
                char* name = rightStripped(start);
                char* value = end + 1;
                *findStopOrComment(value, nullptr) = '\0';
                value = rightStripped(leftSkipped(value));
                storePair(values, section, name, value);
                good = true;
            }
        }
        if (!good && firstBad == 0) {
            firstBad = lineNumber;
        }
    }
    return firstBad;
}

}  // namespace

INIReader::INIReader(const char* path) : m_status(-1) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        PX_LOG(LOG_E, "Can not open file '%s'", path);
        return;
    }
    m_status = parseLines(file, m_values);
    std::fclose(file);
    if (m_status > 0) {
        PX_LOG(LOG_E, "Error on parsing line %d", m_status);
    }
}

std::string INIReader::keyOf(const char* section, const char* name) {
    return lowerCase(std::string(name) + "@" + section);
}

std::string INIReader::readString(const char* section, const char* name,
                                  const char* fallback) const {
    auto found = m_values.find(keyOf(section, name));
    return found != m_values.end() ? found->second : std::string(fallback);
}

bool INIReader::readBool(const char* section, const char* name, bool fallback) const {
    std::string value = lowerCase(readString(section, name, ""));
    if (value == "true" || value == "yes" || value == "on" || value == "1") {
        return true;
    }
    if (value == "false" || value == "no" || value == "off" || value == "0") {
        return false;
    }
    if (!value.empty()) {
        PX_LOG(LOG_E, "Invalid value for %s@%s: '%s'", name, section, value.c_str());
    }
    return fallback;
}

}  // namespace ns17
