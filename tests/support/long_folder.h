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

// The dump name "<stem>--<12 digits>-pid<pid>.dmp" cut to its first `length`
// characters, with D for each digit of the date. A name that ends in a dot
// loses it, as Windows names do.
inline std::string cutDumpName(const std::string& stem, unsigned pid, std::size_t length) {
    std::string name = stem + "--DDDDDDDDDDDD-pid" + std::to_string(pid) + ".dmp";
    name.resize(std::min(name.size(), length));
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

// A pattern for a name of that form; with pid 0, for the first `length`
// characters of a name of any pid.
inline std::string dumpNameStart(const std::string& stem, std::size_t length, unsigned pid = 0) {
    const std::string form = pid != 0 ? cutDumpName(stem, pid, length) : stem + "--DDDDDDDDDDDD-pid";
    std::string pattern;
    for (std::size_t i = 0; i < length && i < form.size(); ++i) {
        pattern += form[i] == 'D' ? std::string("[0-9]") : form[i] == '.' ? std::string("\\.") : std::string(1, form[i]);
    }
    if (pid == 0 && length > form.size()) pattern += "[0-9]+(\\.(d(mp?)?)?)?";
    return pattern;
}

}  // namespace pxtest
