// Per-system header: the library's one call of the viewer's
// IPayloadStream::Read, slot 2 of the stream's table. On 32-bit Windows the
// slot is called as MSVC lays it out, thiscall from the table itself, so that
// a stream built by any compiler is read alike.
#pragma once

#include <cstdint>

#include "pixora/PixoraMobile.h"

inline std::int32_t payloadRead(IPayloadStream* stream, void* buffer, std::int32_t length) {
    using ReadSlot = std::int32_t(__attribute__((thiscall)) *)(IPayloadStream*, void*, std::int32_t);
    const ReadSlot* table = *reinterpret_cast<const ReadSlot* const*>(stream);
    return table[2](stream, buffer, length);
}
