// The version number is derived from the build date.
#pragma once

#include <cstdint>

// "Mar 14 2019" -> ((year - 720) * 256 + month) * 256 + day; runs of spaces
// separate the words, an unknown month name counts as 13.
std::uint32_t versionFromBuildDate(const char* date);
