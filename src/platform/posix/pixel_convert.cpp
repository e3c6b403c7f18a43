#include "pixel_convert.h"

namespace pxgdi {

RawConverter::RawConverter(const PixelFormat& from, const PixelFormat& to)
    : m_from(from), m_to(to), m_identity(from.sameAs(to)), m_fromTable(!m_identity && from.indexed()) {
    if (m_fromTable) {
        for (int i = 0; i < from.tableSize; ++i) m_table[std::size_t(i)] = toRaw(from.table[std::size_t(i)]);
    }
}

std::uint32_t RawConverter::toRaw(Colour c) {
    if (!m_to.indexed()) return m_to.raw(c);
    std::size_t slot = ((c >> 16) ^ (c >> 8) * 7 ^ c * 13) & 63;
    if (m_cacheUsed[slot] && m_cacheKeys[slot] == c) return m_cacheValues[slot];
    std::uint32_t raw = m_to.nearestIndex(c);
    m_cacheUsed[slot] = true;
    m_cacheKeys[slot] = c;
    m_cacheValues[slot] = raw;
    return raw;
}

}  // namespace pxgdi
