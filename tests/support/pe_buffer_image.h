// A PE image in a buffer for the export lookup, and the ways of damaging it.
#pragma once

#include <cstring>

#include "utils/pe_exports.h"
#include "win32.h"

namespace pxtest {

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

// A fault in the image, and the reason its lookup gives for it.
struct Damage {
    const char* what;
    void (*apply)(BufferImage& image);
    const char* reason;
};

inline const Damage kDamages[] = {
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
    Damage{"function_outside", [](BufferImage& i) { i.functions[1] = 0x10000; }, "function outside the image"}
};

}  // namespace pxtest
