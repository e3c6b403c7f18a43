/*
 * Packs a textual build date into one number that grows with the date, by splitting it at spaces
 * and combining month, day and year.
 */
#include "build_version.h"

#include <cstdlib>
#include <cstring>

namespace {

int monthNumber(const char* name, size_t length) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        // The length test keeps a longer word that merely starts with a month's name from
        // matching.
        if (length == 3 && std::strncmp(name, kMonths[i], 3) == 0) {
            return i + 1;
        }
    }
    return 13;
}

}  // namespace

std::uint32_t versionFromBuildDate(const char* date) {
    const char* words[3] = {"", "", ""};
    size_t lengths[3] = {0, 0, 0};
    int count = 0;
    for (const char* p = date; *p != '\0' && count < 3;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        words[count] = p;
        while (*p != '\0' && *p != ' ') ++p;
        lengths[count] = static_cast<size_t>(p - words[count]);
        ++count;
    }
    std::uint32_t month = static_cast<std::uint32_t>(monthNumber(words[0], lengths[0]));
    std::uint32_t day = static_cast<std::uint32_t>(std::strtoul(words[1], nullptr, 10));
    std::uint32_t year = static_cast<std::uint32_t>(std::strtoul(words[2], nullptr, 10));
    // For "Mar 14 2019" this is (1299 * 256 + 3) * 256 + 14 = 85132046, or 0x0513030E: 5, 19, 3
    // and 14 as bytes.
    return ((year - 720) * 256 + month) * 256 + day;
}
