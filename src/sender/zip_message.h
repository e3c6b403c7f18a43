// 'Z' update messages as the remote host sends them. The inflated bytes of a
// message are, for each rectangle, its RectHeader and then its width x height
// samples, run-length coded, row by row; they travel in the screen's one raw
// deflate stream, cut into chunks, each message ending in a sync flush.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/update_record.h"
#include "sender/deflate_chunker.h"

namespace sender {

struct ZipRect {
    RectHeader rect;
    // width x height samples, top row first, each of the coder's sample size
    // (two-byte samples little-endian).
    std::vector<std::uint8_t> samples;
};

using ZipMessage = UpdateRecord;

class ZipMessageBuilder {
public:
    // Sample size 1 or 2; throws std::invalid_argument for any other.
    explicit ZipMessageBuilder(int bytesPerSample, int level = Z_DEFAULT_COMPRESSION);

    // Codes the messages in order. A run that ends a rectangle goes on over the
    // leading samples of the next one, also into the next message of the call.
    // Throws std::invalid_argument when a rectangle's samples do not fill it,
    // std::length_error for more rectangles than the 16-bit count holds.
    std::vector<ZipMessage> build(const std::vector<std::vector<ZipRect>>& messages);

    // A message of count rectangles whose inflated bytes are given as they are.
    ZipMessage buildInflated(std::uint16_t count, std::span<const std::uint8_t> inflated);

    // From now on each message of a build call but the last also carries, at
    // the end of its deflate data, the first `bytes` inflated bytes of the
    // message after it (all but the last byte of that message at most), as a
    // remote host may: the viewer's reader keeps them waiting from one message
    // into the next. 0, the default, carries nothing over.
    void carryInflatedBytes(std::size_t bytes) { m_carried = bytes; }

    DeflateChunker& chunker() { return m_chunker; }

private:
    std::size_t code(std::span<const std::uint8_t> samples, std::span<const std::uint8_t> next,
                     std::vector<std::uint8_t>& out) const;

    int m_bytesPerSample;
    std::size_t m_carried = 0;
    DeflateChunker m_chunker;
};

}  // namespace sender
