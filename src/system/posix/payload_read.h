// Per-system header: the library's one call of the viewer's
// IPayloadStream::Read, slot 2 of the stream's table, as a virtual call.
#pragma once

#include <cstdint>

#include "pixora/PixoraMobile.h"

inline std::int32_t payloadRead(IPayloadStream* stream, void* buffer, std::int32_t length) {
    return stream->Read(buffer, length);
}
