// The dumps that the crash handlers of this program's children leave beside
// it, named "<program>--<date>-pid<n>.dmp".
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "win32.h"

namespace pxtest {

inline std::filesystem::path programFile() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

inline std::vector<std::filesystem::path> programDumps() {
    const std::filesystem::path program = programFile();
    const std::regex name(program.stem().string() + "--[0-9]{12}-pid[0-9]+\\.dmp");
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(program.parent_path())) {
        if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
    }
    return found;
}

inline void removeProgramDumps() {
    for (const auto& dump : programDumps()) std::filesystem::remove(dump);
}

}  // namespace pxtest
