// Export lookups with our own walk of a loaded module's export table.
#pragma once

#include <cstdint>

#include "win32.h"

namespace ns17 {

// A value up to 0xFFFF in place of a name is an ordinal.
inline const char* ordinalName(std::uint16_t ordinal) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(ordinal));
}
inline bool isOrdinal(const char* nameOrOrdinal) {
    return reinterpret_cast<std::uintptr_t>(nameOrOrdinal) <= 0xFFFF;
}

// Address of an exported function of a loaded module, or null. Names compare
// byte for byte; of equal names the last wins. Every table position is checked
// against the image before it is read: a handle that is not a module or a
// table that points outside its image fails with a line, and forwarding
// (PE forwarders, ELF indirect functions) ends after a bounded number of steps.
void* exportLookup(HMODULE module, const char* nameOrOrdinal);

}  // namespace ns17
