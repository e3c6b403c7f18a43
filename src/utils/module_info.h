// Which module holds an address, and its path, base and version, as text for
// the crash report, the assertion routine and the log header.
#pragma once

#include <cstdint>
#include <string>

namespace ns17::win32 {

struct ModuleDescription {
    std::string path;  // empty when the module cannot be found
    void* base;        // null when the module cannot be found
};

// The module that contains address, its reference count unchanged; failures
// are logged and give an empty path.
ModuleDescription moduleOf(const void* address);

// "%d.%d.%d.%d" of the product version the module file carries, or empty.
std::string moduleVersion(const char* path);

// "%s(base:%p,ver=%s)": path, base and version of the module of address.
std::string moduleText(const void* address);

// Our library's version note on ELF systems: owner "Pixora", this type, and
// the product version's two words.
inline constexpr char kVersionNoteName[] = "Pixora";
inline constexpr std::uint32_t kVersionNoteType = 1;

}  // namespace ns17::win32
