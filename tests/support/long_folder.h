// Folders of an exact path length, and the start of a dump name as a long
// folder leaves it, for the cases of a library copy in a long folder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

namespace pxtest {

// A folder below base whose path is exactly `length` characters long.
inline std::filesystem::path folderOfLength(const std::filesystem::path& base, std::size_t length) {
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string path = base.string();
    while (path.size() < length) {
        std::size_t component = std::min<std::size_t>(length - path.size() - 1, 200);
        if (length - path.size() - 1 - component == 1) --component;  // no room left for a separator and a letter
        path += separator + std::string(component, 'd');
    }
    return path;
}

// A pattern for the first `length` characters of "<stem>--<12 digits>-pid<digits>.dmp"
// (the whole name when it is shorter).
inline std::string dumpNameStart(const std::string& stem, std::size_t length) {
    const std::string form = stem + "--DDDDDDDDDDDD-pid";
    std::string pattern;
    for (std::size_t i = 0; i < length && i < form.size(); ++i) {
        pattern += form[i] == 'D' ? std::string("[0-9]") : std::string(1, form[i]);
    }
    if (length > form.size()) pattern += "[0-9]+(\\.(d(mp?)?)?)?";
    return pattern;
}

}  // namespace pxtest
