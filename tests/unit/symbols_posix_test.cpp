// Symbol texts, module texts and stack walks, read back from this suite's own
// functions (built with line information) and from zlib (without it).
#include "utils/symbols.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>

#include "log_capture.h"
#include "log_lines.h"
#include "pixora/build_version.h"
#include "utils/module_info.h"
#include "win32.h"

namespace {

__attribute__((noinline)) int probeWithLines(int value) {
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

TEST(SymbolText, NamesAFunctionWithItsSourceLine) {
    ns17::win32::SymbolHandlerScope scope;
    const std::string text = ns17::win32::symbolText(reinterpret_cast<const void*>(&probeWithLines));
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\(anonymous namespace\)::probeWithLines\(int\) at .*symbols_posix_test\.cpp:[0-9]+)")))
        << text;
}

TEST(SymbolText, ANameWithoutLines) {
    ns17::win32::SymbolHandlerScope scope;
    // zlib comes without its debug information.
    EXPECT_EQ(ns17::win32::symbolText(reinterpret_cast<const void*>(&crc32)), "crc32");
}

TEST(ModuleText, OurLibraryCarriesItsVersionOthersNone) {
    const ProductVersion version = productVersionOf(kBuildVersion);
    const std::string expected = std::to_string(version.mostSignificant >> 16) + "." +
                                 std::to_string(version.mostSignificant & 0xFFFF) + "." +
                                 std::to_string(version.leastSignificant >> 16) + "." +
                                 std::to_string(version.leastSignificant & 0xFFFF);
    EXPECT_EQ(ns17::win32::moduleVersion(PIXORA_LIBRARY_PATH), expected);
    EXPECT_EQ(ns17::win32::moduleVersion("/no/such/file"), "");

    HMODULE platform = GetModuleHandleA("libpixora_platform");
    char path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(platform, path, sizeof path), 0u);
    EXPECT_EQ(ns17::win32::moduleText(reinterpret_cast<const void*>(&GetTickCount)),
              std::string(path) + "(base:" + pxtest::pointerText(platform) + ",ver=)");
}

struct Walk {
    CONTEXT context;
    EXCEPTION_RECORD record{};
    EXCEPTION_POINTERS pointers{&record, &context};
};

__attribute__((noinline)) void captureHere(Walk& walk) {
    RtlCaptureContext(&walk.context);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) std::vector<std::string> walkFromHere(int maxFrames, int skip, DWORD code) {
    Walk walk;
    walk.record.ExceptionCode = code;
    captureHere(walk);
    pxtest::LogCapture capture;
    ns17::win32::SymbolHandlerScope scope;
    const bool walked = ns17::win32::logStackTrace(&walk.pointers, maxFrames, skip);
    std::vector<std::string> lines;
    for (const auto& line : capture.lines()) {
        lines.push_back(line.location.empty() ? line.message : line.message + " at " + line.location);
    }
    if (!walked) lines.push_back("no walk");
    return lines;
}

TEST(LogStackTrace, ListsTheFramesOfTheContextWithNamesAndLines) {
    const auto lines = walkFromHere(3, 0, 1);
    ASSERT_EQ(lines.size(), 3u);
    const std::regex frame(R"(    => [0-9A-F]{16}:(.{30}|.{31,}) at (.*):([0-9]+))");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, frame)) << line;
    }
    EXPECT_NE(lines[0].find("captureHere"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("symbols_posix_test.cpp:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("walkFromHere"), std::string::npos) << lines[1];
}

TEST(LogStackTrace, SkipsAndBoundsTheFramesAndStopsAtTheEnd) {
    EXPECT_LE(walkFromHere(12, 2, 1).size(), 10u);
    const auto skipped = walkFromHere(3, 1, 1);
    ASSERT_FALSE(skipped.empty());
    EXPECT_NE(skipped[0].find("walkFromHere"), std::string::npos) << skipped[0];
    // The walk ends at the outermost frame without an error line.
    const auto all = walkFromHere(1000, 0, 1);
    EXPECT_LT(all.size(), 1000u);
}

TEST(LogStackTrace, NoWalkForAStackOverflowOrWithoutPointers) {
    EXPECT_EQ(walkFromHere(6, 0, 0xC00000FD), std::vector<std::string>{"no walk"});
    ns17::win32::SymbolHandlerScope scope;
    EXPECT_FALSE(ns17::win32::logStackTrace(nullptr, 6, 0));
}

}  // namespace
