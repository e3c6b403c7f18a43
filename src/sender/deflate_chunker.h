// The remote host's side of the Zip payload: one continuous raw deflate stream
// per screen, each message's data ending in a sync flush, cut into chunks of a
// 16-bit little-endian length and at most 2048 deflate bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sender {

inline constexpr std::size_t ZIP_CHUNK_SIZE = 2048;

class DeflateChunker {
public:
    explicit DeflateChunker(int level = Z_DEFAULT_COMPRESSION);
    ~DeflateChunker();
    DeflateChunker(const DeflateChunker&) = delete;
    DeflateChunker& operator=(const DeflateChunker&) = delete;

    // Appends the chunks of one message: 2048-byte chunks and a shorter last
    // one. Data that ends exactly on 2048 gets one more chunk, a flush marker
    // that inflates to nothing, since a 2048-byte chunk says more follow.
    void addMessage(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

    // The deflate bytes of one message, ending in a sync flush, not yet cut:
    // for chunkings made by hand. Empty right after another flush.
    std::vector<std::uint8_t> deflateMessage(std::span<const std::uint8_t> data);

    // An empty stored block: deflate bytes that inflate to nothing. Valid after
    // any flush, which leaves the stream on a byte boundary.
    static std::span<const std::uint8_t> flushMarker();

    // A fresh stream with an empty history, as after a state synchronisation.
    void reset();

private:
    z_stream m_stream{};
};

// Appends one chunk: the length word and the bytes (at most 0xFFFF of them).
void appendChunk(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

}  // namespace sender
