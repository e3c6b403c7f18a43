#include "sender/copy_rect_message.h"

#include <algorithm>
#include <stdexcept>

#include "sender/payload_bytes.h"

namespace sender {

CopyRect makeCopyRect(std::int16_t dx, std::int16_t dy, std::vector<RectHeader> destinations) {
    if (destinations.size() > 0xFFFF) throw std::length_error("copy-rectangle count above 65535");
    std::stable_sort(destinations.begin(), destinations.end(), [](const RectHeader& a, const RectHeader& b) {
        return a.top < b.top || (a.top == b.top && a.left < b.left);
    });
    CopyRect message{};
    message.header.count = static_cast<std::uint16_t>(destinations.size());
    appendLE16(static_cast<std::uint16_t>(dx), message.payload);
    appendLE16(static_cast<std::uint16_t>(dy), message.payload);
    for (const RectHeader& rect : destinations) appendRectHeader(rect, message.payload);
    return message;
}

std::vector<RectHeader> tileArea(const RectHeader& area, int tileWidth, int tileHeight) {
    if (tileWidth < 1 || tileHeight < 1) throw std::invalid_argument("tile side below 1");
    std::vector<RectHeader> tiles;
    for (int top = area.top; top < area.bottom; top += tileHeight) {
        const int bottom = std::min<int>(top + tileHeight, area.bottom);
        for (int left = area.left; left < area.right; left += tileWidth) {
            const int right = std::min<int>(left + tileWidth, area.right);
            tiles.push_back(
                {std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)});
        }
    }
    return tiles;
}

}  // namespace sender
