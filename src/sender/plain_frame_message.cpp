#include "sender/plain_frame_message.h"

#include <stdexcept>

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

}  // namespace sender
