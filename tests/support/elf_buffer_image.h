// An ELF image in a buffer for the export lookup, and the ways of damaging it.
#pragma once

#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "utils/elf_exports.h"

namespace pxtest {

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

// A fault in the image, and the reason its lookup gives for it.
struct Damage {
    const char* what;
    void (*apply)(BufferImage& image);
    const char* reason;
};

inline const Damage kDamages[] = {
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
           "hash chain outside the image"}
};

}  // namespace pxtest
