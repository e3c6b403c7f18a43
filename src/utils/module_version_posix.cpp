// Per-OS file: a module's version from our version note in its file, read with libelf.
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "module_info.h"
#include "pixora/build_version.h"

namespace ns17::win32 {
namespace {

bool findVersionNote(Elf* elf, ProductVersion& version) {
    for (Elf_Scn* section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_NOTE) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        GElf_Nhdr note;
        size_t nameAt = 0;
        size_t descriptionAt = 0;
        for (size_t at = 0; data != nullptr &&
                            (at = gelf_getnote(data, at, &note, &nameAt, &descriptionAt)) != 0;) {
            const char* bytes = static_cast<const char*>(data->d_buf);
            if (note.n_type == kVersionNoteType && note.n_namesz == sizeof(kVersionNoteName) &&
                std::memcmp(bytes + nameAt, kVersionNoteName, sizeof(kVersionNoteName)) == 0 &&
                note.n_descsz == sizeof(ProductVersion)) {
                std::memcpy(&version, bytes + descriptionAt, sizeof(version));
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string moduleVersion(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return "";
    }
    elf_version(EV_CURRENT);
    Elf* elf = elf_begin(file, ELF_C_READ, nullptr);
    ProductVersion version{};
    const bool found = elf != nullptr && findVersionNote(elf, version);
    elf_end(elf);
    close(file);
    if (!found) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", version.mostSignificant >> 16,
                  version.mostSignificant & 0xFFFF, version.leastSignificant >> 16,
                  version.leastSignificant & 0xFFFF);
    return text;
}

}  // namespace ns17::win32
