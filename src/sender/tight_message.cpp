/*
 * Serialises Tight messages. Both makers get their header from updateHeader, which enforces the
 * 16-bit count before any payload is copied, and the rectangle maker then appends its fields
 * through putLE, so the byte order does not depend on the host.
 */
#include "sender/tight_message.h"

#include <stdexcept>

namespace sender {

namespace {

void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    // Lowest byte first: 0x0123 in two bytes goes out as 23 01.
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

UpdateMessage updateHeader(std::uint8_t flags, std::size_t count) {
    if (count > 0xFFFF) throw std::length_error("Tight message count above 65535");
    UpdateMessage header{};
    header.param = flags;
    header.count = std::uint16_t(count);
    return header;
}

}  // namespace

TightMessage makeTightTableBlock(const std::vector<std::uint8_t>& tables) {
    return {updateHeader(TIGHT_TABLE_BLOCK, tables.size()), tables};
}

TightMessage makeTightRectangles(const std::vector<TightRect>& rects) {
    // An empty list is valid and gives count 0 with no payload.
    TightMessage message{updateHeader(0, rects.size()), {}};
    for (const TightRect& r : rects) {
        putLE(message.payload, std::uint16_t(r.rect.left), 2);
        putLE(message.payload, std::uint16_t(r.rect.top), 2);
        putLE(message.payload, std::uint16_t(r.rect.right), 2);
        putLE(message.payload, std::uint16_t(r.rect.bottom), 2);
        putLE(message.payload, std::uint32_t(r.jpeg.size()), 4);
        message.payload.insert(message.payload.end(), r.jpeg.begin(), r.jpeg.end());
    }
    return message;
}

}  // namespace sender
