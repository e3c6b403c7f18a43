// The loading helpers over the PE export directory, checked against the
// system's own GetProcAddress and ImageDirectoryEntryToData.
#include "utils/dll_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "win32.h"

namespace {

using pxtest::LogCapture;

bool inside(HMODULE module, const void* address) {
    MODULEINFO information{};
    GetModuleInformation(GetCurrentProcess(), module, &information, sizeof(information));
    const auto* base = static_cast<const BYTE*>(information.lpBaseOfDll);
    return address >= base && address < base + information.SizeOfImage;
}

TEST(FindFunction, FindsByNameAndFollowsAForwarderToItsModule) {
    LogCapture capture;
    HMODULE kernel = GetModuleHandleA("kernel32");
    EXPECT_EQ(ns17::findFunction("kernel32", "GetCurrentProcessId"),
              reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentProcessId")));
    // kernel32 forwards RtlZeroMemory to ntdll.
    void* zero = ns17::findFunction("kernel32", "RtlZeroMemory");
    HMODULE ntdll = GetModuleHandleA("ntdll");
    EXPECT_EQ(zero, reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlZeroMemory")));
    EXPECT_TRUE(inside(ntdll, zero));
    EXPECT_EQ(ns17::findFunction("kernel32", "NoSuchFunctionAnywhere"), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ExportLookup, EveryOrdinalAsTheSystemResolvesIt) {
    HMODULE kernel = GetModuleHandleA("kernel32");
    ULONG size = 0;
    const auto* exports = static_cast<const IMAGE_EXPORT_DIRECTORY*>(
        ImageDirectoryEntryToData(kernel, TRUE, IMAGE_DIRECTORY_ENTRY_EXPORT, &size));
    ASSERT_NE(exports, nullptr);
    const DWORD first = exports->Base;
    const DWORD end = exports->Base + exports->NumberOfFunctions;
    for (DWORD ordinal = first; ordinal < end && ordinal <= 0xFFFF; ++ordinal) {
        EXPECT_EQ(ns17::exportLookup(kernel, ns17::ordinalName(static_cast<std::uint16_t>(ordinal))),
                  reinterpret_cast<void*>(GetProcAddress(kernel, reinterpret_cast<LPCSTR>(std::uintptr_t{ordinal}))))
            << ordinal;
    }
    EXPECT_EQ(ns17::exportLookup(kernel, ns17::ordinalName(static_cast<std::uint16_t>(first - 1))), nullptr);
    EXPECT_EQ(ns17::exportLookup(kernel, ns17::ordinalName(static_cast<std::uint16_t>(end))), nullptr);
}

TEST(ExportLookup, AForwarderLoopEndsWithItsLine) {
    HMODULE loop = LoadLibraryA("pixora_forward_loop.dll");
    ASSERT_NE(loop, nullptr);
    LogCapture capture;
    EXPECT_EQ(ns17::exportLookup(loop, "loop"), nullptr);
    EXPECT_EQ(ns17::exportLookup(loop, "ping"), nullptr);
    const auto errors = capture.messages('E');
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "forwarder loop at " + pxtest::pointerText(loop) + ": pixora_forward_loop.loop");
    EXPECT_NE(ns17::exportLookup(loop, "pixora_forward_loop_anchor"), nullptr);
    FreeLibrary(loop);
}

TEST(CallByName, CallsTheFunctionOrGivesTheDefaultWithAWarning) {
    LogCapture capture;
    EXPECT_EQ(ns17::callByName("GetCurrentProcessId@kernel32", DWORD{0}), GetCurrentProcessId());
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(ns17::callByName("NoSuchFunction@kernel32", 7), 7);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'W');
    EXPECT_EQ(lines[0].message, "No func: NoSuchFunction@kernel32");
}

}  // namespace
