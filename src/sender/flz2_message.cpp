#include "sender/flz2_message.h"

#include <algorithm>
#include <stdexcept>

#include "flz010/flzB.h"
#include "sender/flz2_compress.h"
#include "sender/little_endian.h"
#include "sender/payload_bytes.h"

namespace sender {

void Flz2MessageBuilder::addRectangle(const RectHeader& rect, int bytesPerPixel,
                                      std::span<const std::uint8_t> rows, Flz2Chunking chunking,
                                      int rowsPerChunk) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytesPerPixel);
    if (width <= 0 || height < 0 || bytesPerPixel <= 0 || rowBytes > FLZB_MAX_OUTPUT ||
        rows.size() != rowBytes * std::size_t(height)) {
        throw std::invalid_argument("rows do not fit the rectangle");
    }
    std::size_t chunkRows = FLZB_MAX_OUTPUT / rowBytes;
    if (rowsPerChunk > 0 && std::size_t(rowsPerChunk) < chunkRows) chunkRows = rowsPerChunk;

    addRectHeader(rect);
    for (std::size_t offset = 0; offset < rows.size(); offset += chunkRows * rowBytes) {
        addChunk(rows.subspan(offset, std::min(chunkRows * rowBytes, rows.size() - offset)),
                 chunking);
    }
}

void Flz2MessageBuilder::addChunk(std::span<const std::uint8_t> pixels, Flz2Chunking chunking) {
    if (chunking == Flz2Chunking::Stored) {
        addStoredChunk(pixels);
        return;
    }
    const std::vector<std::uint8_t> block = flz2Compress(pixels);
    if (chunking == Flz2Chunking::Smaller && block.size() >= pixels.size()) {
        addStoredChunk(pixels);
        return;
    }
    if (block.size() > FLZB_MAX_BLOCK) throw std::length_error("FLZ2 block too long");
    addCompressedChunk(block);
}

void Flz2MessageBuilder::addRectHeader(const RectHeader& rect) {
    if (m_count == UINT16_MAX) throw std::length_error("too many rectangles");
    appendRectHeader(rect, m_payload);
    ++m_count;
}

void Flz2MessageBuilder::addStoredChunk(std::span<const std::uint8_t> pixels) {
    addLengthWord(FLZ2_STORED_CHUNK | std::uint32_t(pixels.size()));
    addBytes(pixels);
}

void Flz2MessageBuilder::addCompressedChunk(std::span<const std::uint8_t> block) {
    addLengthWord(std::uint32_t(block.size()));
    addBytes(block);
}

void Flz2MessageBuilder::addLengthWord(std::uint32_t word) {
    appendLE(m_payload, word, 4);
}

void Flz2MessageBuilder::addBytes(std::span<const std::uint8_t> bytes) {
    m_payload.insert(m_payload.end(), bytes.begin(), bytes.end());
}

Flz2Message Flz2MessageBuilder::message() const {
    Flz2Message message{};
    message.header.count = m_count;
    message.payload = m_payload;
    return message;
}

}  // namespace sender
