// Per-OS header: the export walk over a PE image in memory.
#pragma once

#include <cstddef>

namespace ns17 {

// exportLookup over an image of which `readable` bytes from base may be read;
// every RVA and count is checked against that and the image's own size.
// depth counts the forwarders followed so far.
void* peExportLookup(const void* base, std::size_t readable, const char* nameOrOrdinal, int depth);

}  // namespace ns17
