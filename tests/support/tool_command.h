// The tool as the tests run it: pixora (pixora.exe) beside the library, a
// command line through the system's shell, its output read back as text.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_text.h"
#include "win32.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace pxtest {

// Under Wine the build's Unix paths mean nothing to the shell (cmd): the
// tool is found beside the test's own program instead, where the build puts
// both.
inline std::string toolProgram() {
#ifdef _WIN32
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / "pixora.exe").string();
#else
    return (std::filesystem::path(PIXORA_LIBRARY_PATH).parent_path() / "pixora").string();
#endif
}

// The exit code of a command run by std::system; -1 when it did not exit.
inline int exitCode(int status) {
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The tool run with these arguments in the current directory, its output in
// out.txt and err.txt there; its exit code.
inline int runTool(const std::string& arguments) {
    return exitCode(std::system((toolProgram() + " " + arguments + " >out.txt 2>err.txt").c_str()));
}

// A text file the tool wrote, with Windows' line ends read as "\n".
inline std::string printedText(const std::filesystem::path& file) {
    std::string text = fileText(file);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace pxtest
