// The version number is derived from the build date, at compile time where the
// date is the build's (pixora_build_date.h, written at every build), so that
// the module's version note and the DLL's version resource carry the same
// number.
#pragma once

#include <cstdint>

#include "pixora_build_date.h"

// "Mar 14 2019" -> ((year - 720) * 256 + month) * 256 + day; runs of spaces
// separate the words, an unknown month name counts as 13, a word's value is
// that of its leading decimal digits.
constexpr std::uint32_t versionFromBuildDate(const char* date) {
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* words[3] = {"", "", ""};
    int lengths[3] = {0, 0, 0};
    int count = 0;
    for (const char* p = date; *p != '\0' && count < 3;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        words[count] = p;
        while (*p != '\0' && *p != ' ') ++p;
        lengths[count] = static_cast<int>(p - words[count]);
        ++count;
    }
    std::uint32_t month = 13;
    for (int i = 0; i < 12 && lengths[0] == 3; ++i) {
        if (words[0][0] == kMonths[3 * i] && words[0][1] == kMonths[3 * i + 1] &&
            words[0][2] == kMonths[3 * i + 2]) {
            month = static_cast<std::uint32_t>(i + 1);
        }
    }
    auto number = [](const char* word) {
        std::uint32_t value = 0;
        for (; *word >= '0' && *word <= '9'; ++word) value = value * 10 + static_cast<std::uint32_t>(*word - '0');
        return value;
    };
    const std::uint32_t day = number(words[1]);
    const std::uint32_t year = number(words[2]);
    return ((year - 720) * 256 + month) * 256 + day;
}

// The four parts 5, year - 2000, month, day as the two 32-bit words of a
// product version: major and minor, then build and revision.
struct ProductVersion {
    std::uint32_t mostSignificant;
    std::uint32_t leastSignificant;
};
constexpr ProductVersion productVersionOf(std::uint32_t version) {
    return {(version >> 24) << 16 | (version >> 16 & 0xFF), (version >> 8 & 0xFF) << 16 | (version & 0xFF)};
}

inline constexpr std::uint32_t kBuildVersion = versionFromBuildDate(PIXORA_BUILD_DATE);
