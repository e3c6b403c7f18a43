// Per-OS file: the library's version as an ELF note, the counterpart of the
// Windows version resource, from the same build date as Pixora_GetVersion.
#include <cstdint>

#include "module_info.h"
#include "pixora/build_version.h"

namespace {

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descriptionSize;
    std::uint32_t type;
    char name[8];
    ProductVersion version;
};
static_assert(sizeof(VersionNote) == 28);

constexpr ProductVersion kVersion = productVersionOf(kBuildVersion);

// A section named .note.* becomes a note that the linker places in a PT_NOTE segment.
// No sanitizer redzone may follow it there: readers walk the notes back to back.
#if defined(__clang__)
#define PX_NOTE_UNINSTRUMENTED __attribute__((no_sanitize("address")))
#else
#define PX_NOTE_UNINSTRUMENTED
#endif
__attribute__((section(".note.pixora.version"), used, aligned(4))) PX_NOTE_UNINSTRUMENTED const VersionNote
    kVersionNote{
    sizeof(ns17::win32::kVersionNoteName), sizeof(ProductVersion), ns17::win32::kVersionNoteType,
    "Pixora", kVersion};

}  // namespace
