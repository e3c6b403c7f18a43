// The loading helpers over the ELF dynamic symbol table, checked against the
// dynamic loader and against the library files as libelf reads them.
#include "utils/dll_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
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

}  // namespace
