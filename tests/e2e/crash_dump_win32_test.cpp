// The crash test of debug command 3 as a viewer's process meets it under
// Windows: the report starts at the library's own frames and walks back into
// the viewer, and the dump beside the library puts the exception inside it,
// where a debugger that reads the dump names the function with the PDB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "command_output.h"
#include "log_capture.h"
#include "minidump_exception.h"
#include "module_range.h"
#include "pixora/PixoraMobile.h"
#include "stack_lines.h"
#include "under_wine.h"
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

// The library's module and file, with no dump of this process beside it.
class DebugCommand : public testing::Test {
protected:
    void SetUp() override {
        library = GetModuleHandleA("PixoraMobile.dll");
        ASSERT_NE(library, nullptr);
        ASSERT_NE(GetModuleFileNameA(library, path, sizeof path), 0u);
        for (const auto& old : dumpsBeside(path)) fs::remove(old);
    }

    HMODULE library = nullptr;
    char path[MAX_PATH] = "";
};

TEST_F(DebugCommand, ThreeStartsAtTheLibrarysFramesAndDumpsAnAddressInsideIt) {
    pxtest::LogCapture capture;
    DebugRequest request{};
    request.command = 3;
    EXPECT_EQ(Pixora_SetDebug(&request), 1);
    const int callLine = __LINE__ - 1;
    std::string log;
    for (const auto& line : capture.lines()) log += line.text + "\n";

    std::smatch seh;
    ASSERT_TRUE(std::regex_search(log, seh, std::regex("--- SEH: 0x80000003\\(pid=[0-9]+\\), eip=([0-9A-F]{8})")))
        << log;
    const std::uint64_t address = std::stoull(seh[1].str(), nullptr, 16);
    EXPECT_TRUE(pxtest::insideModule(library, address)) << log;
    EXPECT_NE(log.find("\tModule: " + std::string(path) + "\n"), std::string::npos) << log;

    // The library's frames first, from the one that took the context to the
    // exported function, then the viewer's, each with its source file from
    // the PDB beside its module.
    const auto frames = pxtest::stackLines(log);
    ASSERT_FALSE(frames.empty()) << log;
    EXPECT_EQ(frames[0].pc, address);
    EXPECT_EQ(frames[0].name, "ns17::win32::zMiniDump::reportCrashTest") << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[0], "zMiniDump.cpp")) << log;
    size_t viewer = 0;
    while (viewer < frames.size() && pxtest::insideModule(library, frames[viewer].pc)) ++viewer;
    ASSERT_GT(viewer, 0u) << log;
    ASSERT_LT(viewer, frames.size()) << log;
    EXPECT_EQ(frames[viewer - 1].name, "Pixora_SetDebug") << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[viewer - 1], "Pixora.cpp")) << log;
    EXPECT_NE(frames[viewer].name.find("ThreeStartsAtTheLibrarysFrames"), std::string::npos) << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[viewer], "crash_dump_win32_test.cpp")) << log;
    EXPECT_EQ(frames[viewer].line, callLine) << log;

    const auto dumps = dumpsBeside(path);
    ASSERT_EQ(dumps.size(), 1u);
    const pxtest::DumpedException dumped = pxtest::dumpedException(dumps[0]);
    fs::remove(dumps[0]);
    ASSERT_TRUE(dumped.found);
    EXPECT_EQ(dumped.code, 0x80000003u);
    EXPECT_EQ(dumped.address, address);
    EXPECT_EQ(dumped.contextEip, address);
}

// Wine's debugger, winedbg, opens the dump as a support engineer's debugger
// would: the library's module from the dump's module list, its PDB beside it,
// and a backtrace from the dump's own stack memory.
TEST_F(DebugCommand, ThreesDumpIsSymbolisedByADebuggerWithThePdb) {
    if (!pxtest::underWine()) GTEST_SKIP() << "winedbg is Wine's";
    {
        pxtest::LogCapture quiet;
        DebugRequest request{};
        request.command = 3;
        ASSERT_EQ(Pixora_SetDebug(&request), 1);
    }
    const auto dumps = dumpsBeside(path);
    ASSERT_EQ(dumps.size(), 1u);
    const fs::path commands = fs::temp_directory_path() / ("pixora.winedbg." + std::to_string(GetCurrentProcessId()));
    std::ofstream(commands) << "info share\nbt\nquit\n";
    const std::string shown = pxtest::commandOutput("winedbg --file " + commands.string() + " " + dumps[0].string());
    fs::remove(commands);
    fs::remove(dumps[0]);
    EXPECT_TRUE(std::regex_search(shown, std::regex("PE\\s+10000000-[0-9a-f]+\\s+PDB\\s+pixoramobile"))) << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex("=>0 0x[0-9a-f]+ [^\\n]*\\[[^\\n]*zMiniDump\\.cpp:[0-9]+\\] in pixoramobile")))
        << shown;
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("ns17::win32::zMiniDump::reportCrashTest\\+0x[0-9a-f]+\\(\\) \\[[^\\n]*zMiniDump\\.cpp:[0-9]+\\]")))
        << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex("Pixora_SetDebug\\+0x[0-9a-f]+\\([^\\n]*\\) \\[[^\\n]*Pixora\\.cpp:[0-9]+\\]")))
        << shown;
}

}  // namespace
