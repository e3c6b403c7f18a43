#include "pixora/copy_rect_order.h"

#include <algorithm>

#include "utils/allocation.h"
#include "utils/little_endian.h"

namespace {

// A 16-bit coordinate as an unsigned rank in ascending or descending order.
std::uint64_t rank(const std::uint8_t* field, bool descending) {
    const auto ascending = std::uint16_t(ns17::load16(field) ^ 0x8000u);
    return descending ? std::uint16_t(~ascending) : ascending;
}

}  // namespace

bool CopyRectOrder::prepare(const std::uint8_t* entries, std::size_t count, std::int16_t dx,
                            std::int16_t dy) {
    m_count = count;
    m_backward = dx >= 0 && dy >= 0;
    const bool rightAndUp = dx > 0 && dy < 0;
    m_sorted = rightAndUp || (dx < 0 && dy > 0);
    if (!m_sorted) return true;

    if (m_capacity < count) {
        m_capacity = 0;
        m_keys = ns17::allocateArray<std::uint64_t>(count);
        if (!m_keys) return false;
        m_capacity = count;
    }
    // Right and up: tops ascending, lefts descending; left and down: the reverse.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = entries + 8 * i;
        m_keys[i] = rank(entry + 2, !rightAndUp) << 48 | rank(entry, rightAndUp) << 32 | i;
    }
    std::sort(m_keys.get(), m_keys.get() + count);
    return true;
}
