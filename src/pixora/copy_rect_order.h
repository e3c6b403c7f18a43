// The order in which the rectangles of a copy-rectangle message are copied,
// so that no source area is overwritten before it has been copied. The sender
// lists the rectangles by top, then left; for a shift right and up or left and
// down that list is re-sorted by top (ascending for up, descending for down),
// equal tops by left against the shift, keeping the list's order among
// rectangles of equal top and left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CopyRectOrder {
public:
    // Takes the dx and dy of the message and its count 8-byte entries, which
    // must stay unchanged while the order is used. O(n log n); allocates only
    // when the list is longer than every earlier one; false when that memory
    // cannot be had.
    [[nodiscard]] bool prepare(const std::uint8_t* entries, std::size_t count, std::int16_t dx, std::int16_t dy);

    // The index of the entry to copy at step `step` of the prepared list.
    std::size_t operator[](std::size_t step) const {
        if (m_sorted) return std::size_t(m_keys[step] & INDEX_MASK);
        return m_backward ? m_count - 1 - step : step;
    }

private:
    static constexpr std::uint64_t INDEX_MASK = 0xFFFFFFFFu;

    // For a sorted list: the rank of each entry's top and left above its
    // index, so that sorting the keys is a stable sort of the entries.
    std::unique_ptr<std::uint64_t[]> m_keys;
    std::size_t m_capacity = 0;
    std::size_t m_count = 0;
    bool m_sorted = false;
    bool m_backward = false;
};
