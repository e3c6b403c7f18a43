// The loading helpers over the PE export directory, checked against the
// system's own GetProcAddress and ImageDirectoryEntryToData.
#include "utils/dll_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "utils/pe_exports.h"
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

TEST(ExportLookup, AHandleThatIsNotAModuleFailsWithItsLine) {
    int local = 0;
    LogCapture capture;
    EXPECT_EQ(ns17::exportLookup(reinterpret_cast<HMODULE>(&local), "GetCurrentProcessId"), nullptr);
    EXPECT_EQ(capture.messages('E'), std::vector<std::string>{"not a module: " + pxtest::pointerText(&local)});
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

TEST(CallByName, ANameWithoutAtNamesModuleAndFunctionAlike) {
    LogCapture capture;
    EXPECT_EQ(ns17::callByName("pixora_no_such_name", 5), 5);
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 3u);
    const void* loader = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "LoadLibraryW"));
    EXPECT_EQ(messages[0], "can not load " + pxtest::pointerText(loader) + ".pixora_no_such_name");
    EXPECT_EQ(messages[1].rfind("    : Error(126): ", 0), 0u) << messages[1];
    EXPECT_EQ(messages[2], "No func: pixora_no_such_name");
}

// A small image in a buffer: headers, an export directory with two names.
struct BufferImage {
    static constexpr DWORD kExports = 0x200, kFunctions = 0x240, kNames = 0x250, kOrdinals = 0x260,
                           kText = 0x280, kCode = 0x300, kSize = 0x400;
    alignas(16) BYTE bytes[kSize] = {};
    IMAGE_EXPORT_DIRECTORY exports{};
    DWORD functions[2] = {kCode, kCode + 0x10};
    DWORD names[2] = {kText, kText + 6};
    WORD ordinals[2] = {0, 1};
    DWORD directoryRva = kExports;
    DWORD directorySize = sizeof(IMAGE_EXPORT_DIRECTORY);
    char text[16] = "alpha\0beta";

    BufferImage() {
        exports.Base = 1;
        exports.NumberOfFunctions = 2;
        exports.NumberOfNames = 2;
        exports.AddressOfFunctions = kFunctions;
        exports.AddressOfNames = kNames;
        exports.AddressOfNameOrdinals = kOrdinals;
    }
    void* lookup(const char* name) {
        IMAGE_DOS_HEADER dos{};
        dos.e_magic = IMAGE_DOS_SIGNATURE;
        dos.e_lfanew = 0x40;
        IMAGE_NT_HEADERS nt{};
        nt.Signature = IMAGE_NT_SIGNATURE;
        nt.FileHeader.Machine = IMAGE_FILE_MACHINE_I386;
        nt.FileHeader.SizeOfOptionalHeader = sizeof(nt.OptionalHeader);
        nt.OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR_MAGIC;
        nt.OptionalHeader.SizeOfImage = kSize;
        nt.OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT] = {directoryRva, directorySize};
        std::memcpy(bytes, &dos, sizeof(dos));
        std::memcpy(bytes + 0x40, &nt, sizeof(nt));
        std::memcpy(bytes + kExports, &exports, sizeof(exports));
        std::memcpy(bytes + kFunctions, functions, sizeof(functions));
        std::memcpy(bytes + kNames, names, sizeof(names));
        std::memcpy(bytes + kOrdinals, ordinals, sizeof(ordinals));
        std::memcpy(bytes + kText, text, sizeof(text));
        return ns17::peExportLookup(bytes, kSize, name, 0);
    }
};

TEST(PeExportLookup, FindsNamesAndOrdinalsOfAnImageInABuffer) {
    BufferImage image;
    LogCapture capture;
    EXPECT_EQ(image.lookup("alpha"), image.bytes + BufferImage::kCode);
    EXPECT_EQ(image.lookup("beta"), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup(ns17::ordinalName(2)), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup(ns17::ordinalName(0)), nullptr);
    EXPECT_EQ(image.lookup(ns17::ordinalName(3)), nullptr);
    EXPECT_EQ(image.lookup("gamma"), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

struct Damage {
    const char* what;
    void (*apply)(BufferImage& image);
    const char* reason;
};

class DamagedImage : public testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, FailsWithItsLineAndReadsNothingOutside) {
    BufferImage image;
    GetParam().apply(image);
    LogCapture capture;
    EXPECT_EQ(image.lookup("beta"), nullptr);
    EXPECT_EQ(capture.messages('E'),
              std::vector<std::string>{"damaged export table of " + pxtest::pointerText(image.bytes) + ": " +
                                       GetParam().reason});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    testing::Values(
        Damage{"directory_past_the_end", [](BufferImage& i) { i.directoryRva = BufferImage::kSize - 8; },
               "export directory outside the image"},
        Damage{"function_table_past_the_end",
               [](BufferImage& i) { i.exports.AddressOfFunctions = BufferImage::kSize - 4; },
               "export table outside the image"},
        Damage{"name_outside", [](BufferImage& i) { i.names[0] = 0x10000; }, "name outside the image"},
        Damage{"count_past_the_end", [](BufferImage& i) { i.exports.NumberOfNames = 0x40000000; },
               "export table outside the image"},
        Damage{"name_ordinal_past_the_table", [](BufferImage& i) { i.ordinals[1] = 9; },
               "name ordinal outside the table"},
        Damage{"function_outside", [](BufferImage& i) { i.functions[1] = 0x10000; }, "function outside the image"}),
    [](const testing::TestParamInfo<Damage>& row) { return std::string(row.param.what); });

}  // namespace
