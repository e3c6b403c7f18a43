// Symbol texts, module texts and stack walks under Windows: names from the
// debug-help library or, for our own code built with DWARF, from the COFF
// symbol table of the module file.
#include "utils/symbols.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "log_capture.h"
#include "log_lines.h"
#include "pixora/PixoraMobile.h"
#include "utils/module_info.h"
#include "win32.h"

namespace {

__attribute__((noinline)) int probeWithName(int value) {
    asm volatile("" ::: "memory");
    return value * 3 + 1;
}

TEST(SymbolText, NamesOurOwnFunction) {
    ns17::win32::SymbolHandlerScope scope;
    const std::string text = ns17::win32::symbolText(reinterpret_cast<const void*>(&probeWithName));
    EXPECT_TRUE(std::regex_search(text, std::regex("^(\\(anonymous namespace\\)::)?probeWithName(\\(int\\))?( at .*)?$")))
        << text;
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
