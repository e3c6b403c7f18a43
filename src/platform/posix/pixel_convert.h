// Raw values of one format to raw values of another, through their colours.
// Indexed sources go through a table made once per converter; indexed
// destinations remember their last nearest-entry answers.
#pragma once

#include <array>
#include <cstdint>

#include "pixel_format.h"

namespace pxgdi {

class RawConverter {
public:
    RawConverter(const PixelFormat& from, const PixelFormat& to);

    // Same raw values mean the same colours: no conversion needed.
    bool identity() const { return m_identity; }
    std::uint32_t operator()(std::uint32_t raw) { return m_fromTable ? m_table[raw & 0xFF] : toRaw(m_from.colour(raw)); }
    std::uint32_t toRaw(Colour c);
    Colour colour(std::uint32_t raw) const { return m_from.colour(raw); }

private:
    const PixelFormat& m_from;
    const PixelFormat& m_to;
    bool m_identity;
    bool m_fromTable;
    std::array<std::uint32_t, 256> m_table{};
    std::array<Colour, 64> m_cacheKeys{};
    std::array<std::uint32_t, 64> m_cacheValues{};
    std::array<bool, 64> m_cacheUsed{};
};

}  // namespace pxgdi
