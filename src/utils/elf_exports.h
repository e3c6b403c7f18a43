// Per-OS header: the export walk over an ELF image's dynamic symbol table.
#pragma once

#include <link.h>

#include <cstddef>

#include "win32.h"

namespace ns17 {

// What the loader reports of a mapped image: the load bias and the program
// headers. Only the PT_LOAD segments count as the image.
struct ElfImage {
    ElfW(Addr) bias;
    const ElfW(Phdr)* headers;
    std::size_t headerCount;
};

// The image of a loaded module; false when the handle is not one.
bool elfImageOf(HMODULE module, ElfImage& image);

// exportLookup over one image; module names it in the log lines. An ordinal is
// the index into the dynamic symbol table.
void* elfExportLookup(const ElfImage& image, const void* module, const char* nameOrOrdinal);

}  // namespace ns17
