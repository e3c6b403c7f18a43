// Little-endian fields of message payloads, as the remote host writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

inline void appendLE16(std::uint16_t value, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendRectHeader(const RectHeader& rect, std::vector<std::uint8_t>& out) {
    appendLE16(static_cast<std::uint16_t>(rect.left), out);
    appendLE16(static_cast<std::uint16_t>(rect.top), out);
    appendLE16(static_cast<std::uint16_t>(rect.right), out);
    appendLE16(static_cast<std::uint16_t>(rect.bottom), out);
}

}  // namespace sender
