// The loading helpers over the ELF dynamic symbol table, checked against the
// dynamic loader and against the library files as libelf reads them.
#include "utils/dll_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "utils/elf_exports.h"
#include "win32.h"

namespace {

using pxtest::LogCapture;

void* libcSymbol(const char* name) {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* found = dlsym(libc, name);
    dlclose(libc);
    return found;
}

std::string pathOf(HMODULE module) {
    char path[MAX_PATH];
    return GetModuleFileNameA(module, path, sizeof path) != 0 ? path : "";
}

// Index of a defined name in a file's .dynsym and the table's size, as libelf reads the file.
struct DynamicSymbols {
    size_t index = 0;
    size_t count = 0;
};

DynamicSymbols dynamicSymbolsOf(const std::string& path, const char* name) {
    DynamicSymbols result;
    elf_version(EV_CURRENT);
    int fd = open(path.c_str(), O_RDONLY);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_DYNSYM) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        result.count = header.sh_size / header.sh_entsize;
        for (size_t i = 0; i < result.count; ++i) {
            GElf_Sym symbol;
            gelf_getsym(data, static_cast<int>(i), &symbol);
            if (symbol.st_shndx != SHN_UNDEF &&
                std::strcmp(elf_strptr(elf, header.sh_link, symbol.st_name), name) == 0) {
                result.index = i;
            }
        }
    }
    elf_end(elf);
    close(fd);
    return result;
}

TEST(FindFunction, FindsByNameInTheCLibraryAndInOurOwnImage) {
    LogCapture capture;
    EXPECT_EQ(ns17::findFunction("libc", "getpid"), libcSymbol("getpid"));
    EXPECT_EQ(ns17::findFunction("libc.so.6", "getpid"), libcSymbol("getpid"));
    // An indirect function gives what its resolver chose, a versioned name its default.
    EXPECT_EQ(ns17::findFunction("libc", "strlen"), libcSymbol("strlen"));
    EXPECT_EQ(ns17::findFunction("libc", "dlopen"), libcSymbol("dlopen"));
    EXPECT_EQ(ns17::findFunction("libpixora_platform", "GetTickCount"),
              reinterpret_cast<void*>(&GetTickCount));
    EXPECT_EQ(ns17::findFunction("libc", "no_such_function"), nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(FindFunction, LoadsAModuleThatIsNotLoadedYet) {
    ASSERT_EQ(GetModuleHandleA("libpng16"), nullptr) << "the suite must not link libpng";
    void* version = ns17::findFunction("libpng16", "png_access_version_number");
    ASSERT_NE(version, nullptr);
    HMODULE png = GetModuleHandleA("libpng16");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(version, reinterpret_cast<void*>(GetProcAddress(png, "png_access_version_number")));
}

TEST(ExportLookup, AnOrdinalIsTheIndexIntoTheSymbolTable) {
    HMODULE platform = GetModuleHandleA("libpixora_platform");
    ASSERT_NE(platform, nullptr);
    const DynamicSymbols symbols = dynamicSymbolsOf(pathOf(platform), "GetTickCount");
    ASSERT_GT(symbols.index, 0u);
    EXPECT_EQ(ns17::exportLookup(platform, ns17::ordinalName(static_cast<std::uint16_t>(symbols.index))),
              reinterpret_cast<void*>(&GetTickCount));
    LogCapture capture;
    EXPECT_EQ(ns17::exportLookup(platform, ns17::ordinalName(0)), nullptr);
    EXPECT_EQ(ns17::exportLookup(platform, ns17::ordinalName(static_cast<std::uint16_t>(symbols.count))),
              nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ExportLookup, AHandleThatIsNotAModuleFailsWithItsLine) {
    int local = 0;
    LogCapture capture;
    EXPECT_EQ(ns17::exportLookup(reinterpret_cast<HMODULE>(&local), "getpid"), nullptr);
    EXPECT_EQ(ns17::exportLookup(nullptr, "getpid"), nullptr);
    EXPECT_EQ(capture.messages('E'),
              std::vector<std::string>{"not a module: " + pxtest::pointerText(&local)});
}

TEST(CallByName, CallsTheFunctionOrGivesTheDefaultWithAWarning) {
    LogCapture capture;
    EXPECT_EQ(ns17::callByName("getpid@libc", -1), static_cast<int>(getpid()));
    EXPECT_EQ(ns17::callByName("abs@libc.so.6", 0, -42), 42);
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_EQ(ns17::callByName("IsWow64Process@kernel32", false, nullptr, nullptr), false);
    auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().level, 'W');
    EXPECT_EQ(lines.back().message, "No func: IsWow64Process@kernel32");
    EXPECT_EQ(lines.back().location.rfind("dll_loader_posix_test.cpp:", 0), 0u);
}

TEST(CallByName, ANameWithoutAtNamesModuleAndFunctionAlike) {
    LogCapture capture;
    EXPECT_EQ(ns17::callByName("pixora_no_such_name", 5), 5);
    const std::string loader = pxtest::pointerText(libcSymbol("dlopen"));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"can not load " + loader + ".pixora_no_such_name",
                                        "    : Error(126): The specified module could not be found.",
                                        "No func: pixora_no_such_name"}));
}

// A small image in a buffer: one loadable segment over all of it.
struct BufferImage {
    static constexpr size_t kDynamic = 0x100, kHash = 0x200, kSymbols = 0x300, kStrings = 0x400,
                            kCode = 0x500, kSize = 0x600;
    alignas(16) unsigned char bytes[kSize] = {};
    ElfW(Phdr) headers[2] = {};
    std::vector<ElfW(Dyn)> dynamic;
    ElfW(Sym) symbols[3] = {};
    std::uint32_t hash[2] = {1, 3};
    const char strings[12] = "\0alpha\0beta";
    std::uint64_t stringsSize = sizeof(strings);

    BufferImage() {
        headers[0].p_type = PT_LOAD;
        headers[0].p_flags = PF_R | PF_X;
        headers[0].p_memsz = kSize;
        headers[1].p_type = PT_DYNAMIC;
        headers[1].p_vaddr = kDynamic;
        symbols[1] = function(1, kCode);
        symbols[2] = function(7, kCode + 0x10);
        dynamic = {{DT_HASH, {kHash}},     {DT_SYMTAB, {kSymbols}}, {DT_STRTAB, {kStrings}},
                   {DT_STRSZ, {0}},        {DT_SYMENT, {sizeof(ElfW(Sym))}}, {DT_NULL, {0}}};
    }
    static ElfW(Sym) function(std::uint32_t name, ElfW(Addr) value) {
        ElfW(Sym) symbol{};
        symbol.st_name = name;
        symbol.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        symbol.st_shndx = 1;
        symbol.st_value = value;
        return symbol;
    }
    void setDynamic(ElfW(Sxword) tag, ElfW(Xword) value) {
        for (auto& entry : dynamic) {
            if (entry.d_tag == tag) entry.d_un.d_val = value;
        }
    }
    ns17::ElfImage image() {
        setDynamic(DT_STRSZ, stringsSize);
        headers[1].p_memsz = dynamic.size() * sizeof(ElfW(Dyn));
        std::memcpy(bytes + kDynamic, dynamic.data(), headers[1].p_memsz);
        std::memcpy(bytes + kHash, hash, sizeof(hash));
        std::memcpy(bytes + kSymbols, symbols, sizeof(symbols));
        std::memcpy(bytes + kStrings, strings, sizeof(strings));
        return {reinterpret_cast<ElfW(Addr)>(bytes), headers, 2};
    }
    void* lookup(const char* name) { return ns17::elfExportLookup(image(), bytes, name); }
};

TEST(ElfExportLookup, FindsNamesAndOrdinalsOfAnImageInABuffer) {
    BufferImage image;
    LogCapture capture;
    EXPECT_EQ(image.lookup("alpha"), image.bytes + BufferImage::kCode);
    EXPECT_EQ(image.lookup("beta"), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup(ns17::ordinalName(2)), image.bytes + BufferImage::kCode + 0x10);
    EXPECT_EQ(image.lookup("gamma"), nullptr);
    EXPECT_EQ(image.lookup(ns17::ordinalName(3)), nullptr);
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
              std::vector<std::string>{"damaged export table of " + pxtest::pointerText(image.bytes) +
                                       ": " + GetParam().reason});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImage,
    testing::Values(
        Damage{"no_dynamic_section", [](BufferImage& i) { i.headers[1].p_type = PT_NOTE; },
               "no dynamic section"},
        Damage{"dynamic_section_past_the_end",
               [](BufferImage& i) { i.headers[1].p_vaddr = BufferImage::kSize - 8; },
               "dynamic section outside the image"},
        Damage{"symbol_table_past_the_end", [](BufferImage& i) { i.setDynamic(DT_SYMTAB, 0x10000); },
               "table outside the image"},
        Damage{"string_table_longer_than_the_image", [](BufferImage& i) { i.stringsSize = 0x1000; },
               "table outside the image"},
        Damage{"symbol_count_past_the_end", [](BufferImage& i) { i.hash[1] = 0x7FFFFFFF; },
               "table outside the image"},
        Damage{"name_outside_the_string_table", [](BufferImage& i) { i.symbols[1].st_name = 200; },
               "name outside the string table"},
        Damage{"name_without_terminator", [](BufferImage& i) { i.stringsSize = 10; },
               "name outside the string table"},
        Damage{"address_outside", [](BufferImage& i) { i.symbols[2].st_value = 0x100000; },
               "symbol outside the image"},
        Damage{"no_hash_table", [](BufferImage& i) { i.dynamic[0].d_tag = DT_DEBUG; },
               "no symbol table"},
        Damage{"endless_gnu_hash_chain",
               [](BufferImage& i) {
                   // One bucket whose chain has no end bit: it runs off the image.
                   constexpr size_t at = BufferImage::kCode + 0x20;
                   i.dynamic[0] = {DT_GNU_HASH, {at}};
                   const std::uint32_t header[5] = {1, 1, 0, 0, 1};
                   std::memcpy(i.bytes + at, header, sizeof header);
               },
               "hash chain outside the image"}),
    [](const testing::TestParamInfo<Damage>& row) { return std::string(row.param.what); });

}  // namespace
