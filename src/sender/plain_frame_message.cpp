#include "sender/plain_frame_message.h"

#include <stdexcept>

#include "sender/formatted.h"

namespace sender {

UpdateMessage plainFrameHeader(std::int32_t length) {
    const auto field = static_cast<std::uint32_t>(length);
    UpdateMessage header{};
    header.param = static_cast<std::uint8_t>(field);
    header.count = static_cast<std::uint16_t>(field >> 8);
    return header;
}

PlainFrame makePlainFrame(std::span<const std::uint8_t> pixels) {
    if (pixels.size() > std::size_t{PLAIN_FRAME_MAX_LENGTH}) {
        throw std::length_error("plain frame longer than its 24-bit length");
    }
    return {plainFrameHeader(static_cast<std::int32_t>(pixels.size())), {pixels.begin(), pixels.end()}};
}

std::string plainFrameSizeFault(int width, int height, int bitDepth) {
    const std::size_t stride = (std::size_t(width) * std::size_t(bitDepth / 8) + 3) & ~std::size_t(3);
    const std::size_t bytes = stride * std::size_t(height);
    if (bytes <= std::size_t{PLAIN_FRAME_MAX_LENGTH}) return {};
    return formatted("'X' carries at most %d bytes a frame, %dx%d at %d bits needs %zu: at most %dx%zu at "
                     "this width and depth",
                     PLAIN_FRAME_MAX_LENGTH, width, height, bitDepth, bytes, width,
                     std::size_t{PLAIN_FRAME_MAX_LENGTH} / stride);
}

}  // namespace sender
