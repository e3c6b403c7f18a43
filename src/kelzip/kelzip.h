// The codec library: zlib's raw inflate for the payload reader (window bits
// -15, sync flush at every call), snapshots of an inflate state taken between
// messages, and the JPEG tile decoder object.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "kelzip/jppdec.h"

// Results of the snapshot functions other than a byte count. A refused call
// changes nothing.
enum : std::int32_t {
    KZ_STATE_REFUSED = Z_STREAM_ERROR,  // the inflater is mid-block or holds input
    KZ_NOT_A_STATE = Z_DATA_ERROR,      // the bytes were not written by inflateStreamSave
};

// True when inflate last stopped on a block boundary with no bits left over,
// outside the last block, where a sync flush leaves it; or when it has taken
// nothing since it was made, reset or loaded.
inline bool inflateOnBlockBoundary(const z_stream& stream) {
    return (stream.total_in == 0 && stream.total_out == 0) || stream.data_type == 128;
}

// Bytes of a saved inflate state: a small versioned header and the 32 KB
// window. The same for every stream.
std::int32_t inflateStreamSize(z_streamp stream);

// Writes the state of a raw inflater into buffer (inflateStreamSize bytes) and
// returns its size. Only an inflater on a block boundary with no pending input
// can be saved, as it is between two messages that each end in a sync flush.
std::int32_t inflateStreamSave(void* buffer, z_streamp stream);

// Makes the inflater a fresh raw inflater holding the saved window, so that the
// next chunk continues the saved stream; returns the size read. Reads at most
// inflateStreamSize bytes of buffer and checks them before changing anything.
std::int32_t inflateStreamLoad(const void* buffer, z_streamp stream);
