// Symbol texts, module texts and stack walks under Windows: names and lines
// of our own code from the PDB beside each module, whose names are the
// debuggers' (an anonymous namespace is "`anonymous namespace'").
#include "utils/symbols.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "context_capture.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/PixoraMobile.h"
#include "stack_lines.h"
#include "utils/module_info.h"
#include "win32.h"

namespace {

// A function's first instruction lies on the line of its name.
constexpr int kProbeLine = __LINE__ + 1;
__attribute__((noinline)) int probeWithName(int value) {
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

TEST(SymbolText, NamesOurOwnFunctionWithItsSourceFileAndLine) {
    ns17::win32::SymbolHandlerScope scope;
    const std::string text = ns17::win32::symbolText(reinterpret_cast<const void*>(&probeWithName));
    EXPECT_TRUE(std::regex_match(text, std::regex("`anonymous namespace'::probeWithName at .*[\\\\/]symbols_win32_test\\.cpp:" +
                                                  std::to_string(kProbeLine))))
        << text;
}

// Walks the stack from its own context, taken just after its call of the
// capture, while the frames walked are still there.
constexpr int kCaptureLine = __LINE__ + 4;
__attribute__((noinline)) bool walkFromHere(int maxFrames) {
    CONTEXT context{};
    EXCEPTION_RECORD record{};
    PX_CAPTURE_CONTEXT(context);
    record.ExceptionCode = 1;
    EXCEPTION_POINTERS pointers{&record, &context};
    ns17::win32::SymbolHandlerScope scope;
    return ns17::win32::logStackTrace(&pointers, maxFrames, 0);
}

// The walk names each frame with its file and line: the capture's own frame,
// then the call of it here (a return address is looked up at the call before it).
TEST(LogStackTrace, NamesOurFramesWithTheirSourceFilesAndLines) {
    pxtest::LogCapture capture;
    EXPECT_TRUE(walkFromHere(2));
    const int callLine = __LINE__ - 1;
    std::string log;
    for (const auto& line : capture.lines()) log += line.text + "\n";
    const auto frames = pxtest::stackLines(log);
    ASSERT_EQ(frames.size(), 2u) << log;
    EXPECT_EQ(frames[0].name, "`anonymous namespace'::walkFromHere") << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[0], "symbols_win32_test.cpp")) << log;
    EXPECT_EQ(frames[0].line, kCaptureLine) << log;
    EXPECT_EQ(frames[1].name,
              "`anonymous namespace'::LogStackTrace_NamesOurFramesWithTheirSourceFilesAndLines_Test::TestBody")
        << log;
    EXPECT_TRUE(pxtest::inSourceFile(frames[1], "symbols_win32_test.cpp")) << log;
    EXPECT_EQ(frames[1].line, callLine) << log;
}

TEST(ModuleVersion, OurLibraryCarriesTheVersionOfItsBuildDate) {
    const std::uint32_t version = Pixora_GetVersion();
    EXPECT_EQ(ns17::win32::moduleVersion(PIXORA_LIBRARY_PATH),
              std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) + "." +
                  std::to_string(version >> 8 & 0xFF) + "." + std::to_string(version & 0xFF));
}

TEST(ModuleText, TheKernelLibraryWithItsVersion) {
    HMODULE kernel = GetModuleHandleA("kernel32");
    const std::string text =
        ns17::win32::moduleText(reinterpret_cast<const void*>(GetProcAddress(kernel, "GetCurrentProcessId")));
    EXPECT_TRUE(std::regex_match(text, std::regex(".*kernel32\\.dll\\(base:" + pxtest::pointerText(kernel) +
                                                  ",ver=[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\)",
                                                  std::regex::icase)))
        << text;
}

TEST(LogStackTrace, ListsTheContextsFrameAndNoWalkForAStackOverflow) {
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = 1;
    EXCEPTION_POINTERS pointers{&record, &context};
    pxtest::LogCapture capture;
    {
        ns17::win32::SymbolHandlerScope scope;
        EXPECT_TRUE(ns17::win32::logStackTrace(&pointers, 4, 0));
        record.ExceptionCode = 0xC00000FD;
        EXPECT_FALSE(ns17::win32::logStackTrace(&pointers, 4, 0));
    }
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 4u);
    // Wine's RtlCaptureContext takes the frame of its caller's caller.
    EXPECT_TRUE(std::regex_search(lines[0].text, std::regex("    => [0-9A-F]{8}:.+ at .+:[0-9]+$"))) << lines[0].text;
}

}  // namespace
