// World transforms this layer accepts: a signed permutation matrix (every
// coefficient -1, 0 or 1: quarter turns, with or without a mirror) and
// whole-pixel offsets. A point (x, y) maps to
// (m11 x + m21 y + dx, m12 x + m22 y + dy), as XFORM does.
#pragma once

#include <cstdint>

#include "win32_types.h"

namespace pxgdi {

struct QuarterTurn {
    int m11 = 1;
    int m12 = 0;
    int m21 = 0;
    int m22 = 1;
    std::int64_t dx = 0;
    std::int64_t dy = 0;

    bool identity() const { return m11 == 1 && m22 == 1 && m12 == 0 && m21 == 0 && dx == 0 && dy == 0; }
    XFORM toXform() const;

    // The point (an edge crossing), and the pixel whose centre maps into it.
    void mapPoint(std::int64_t x, std::int64_t y, std::int64_t& ox, std::int64_t& oy) const;
    void mapPixel(std::int64_t x, std::int64_t y, std::int64_t& ox, std::int64_t& oy) const;
    void unmapPixel(std::int64_t x, std::int64_t y, std::int64_t& ox, std::int64_t& oy) const;
    // The image of a rectangle, ordered; false when it leaves 32 bits.
    bool mapRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                 RECT& out) const;

    // this, then next.
    QuarterTurn then(const QuarterTurn& next) const;
    QuarterTurn inverse() const;
};

// False for any transform outside the accepted kind.
bool quarterTurnOf(const XFORM& x, QuarterTurn& out);

}  // namespace pxgdi
