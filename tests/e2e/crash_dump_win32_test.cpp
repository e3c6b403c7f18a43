// The crash test of debug command 3 as a viewer's process meets it under
// Windows: the report starts at the library's own frames and walks back into
// the viewer, and the dump beside the library puts the exception inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "minidump_exception.h"
#include "module_range.h"
#include "pixora/PixoraMobile.h"
#include "stack_lines.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> dumpsBeside(const fs::path& library) {
    const std::regex name("PixoraMobile--[0-9]{12}-pid" + std::to_string(GetCurrentProcessId()) + "\\.dmp");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(library.parent_path())) {
        if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
    }
    return found;
}

TEST(DebugCommand, ThreeStartsAtTheLibrarysFramesAndDumpsAnAddressInsideIt) {
    HMODULE library = GetModuleHandleA("PixoraMobile.dll");
    ASSERT_NE(library, nullptr);
    char path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(library, path, sizeof path), 0u);
    for (const auto& old : dumpsBeside(path)) fs::remove(old);

    pxtest::LogCapture capture;
    DebugRequest request{};
    request.command = 3;
    EXPECT_EQ(Pixora_SetDebug(&request), 1);
    std::string log;
    for (const auto& line : capture.lines()) log += line.text + "\n";

    std::smatch seh;
    ASSERT_TRUE(std::regex_search(log, seh, std::regex("--- SEH: 0x80000003\\(pid=[0-9]+\\), eip=([0-9A-F]{8})")))
        << log;
    const std::uint64_t address = std::stoull(seh[1].str(), nullptr, 16);
    EXPECT_TRUE(pxtest::insideModule(library, address)) << log;
    EXPECT_NE(log.find("\tModule: " + std::string(path) + "\n"), std::string::npos) << log;

    // The library's frames first, from the one that took the context to the
    // exported function, then the viewer's.
    const auto frames = pxtest::stackLines(log);
    ASSERT_FALSE(frames.empty()) << log;
    EXPECT_EQ(frames[0].pc, address);
    EXPECT_NE(frames[0].name.find("reportCrashTest"), std::string::npos) << log;
    size_t viewer = 0;
    while (viewer < frames.size() && pxtest::insideModule(library, frames[viewer].pc)) ++viewer;
    ASSERT_GT(viewer, 0u) << log;
    ASSERT_LT(viewer, frames.size()) << log;
    EXPECT_NE(frames[viewer - 1].name.find("Pixora_SetDebug"), std::string::npos) << log;
    EXPECT_NE(frames[viewer].name.find("ThreeStartsAtTheLibrarysFrames"), std::string::npos) << log;

    const auto dumps = dumpsBeside(path);
    ASSERT_EQ(dumps.size(), 1u);
    const pxtest::DumpedException dumped = pxtest::dumpedException(dumps[0]);
    fs::remove(dumps[0]);
    ASSERT_TRUE(dumped.found);
    EXPECT_EQ(dumped.code, 0x80000003u);
    EXPECT_EQ(dumped.address, address);
    EXPECT_EQ(dumped.contextEip, address);
}

}  // namespace
