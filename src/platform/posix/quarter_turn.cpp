/*
 * Does exact integer geometry for transforms made of quarter turns, mirrors and whole-pixel
 * offsets. quarterTurnOf admits a floating-point XFORM only if it is of that kind; after that,
 * mapping, composing and inverting work on integers without rounding. Points are edge crossings
 * and pixels are unit cells, so the two map differently once an axis is flipped.
 */
#include "quarter_turn.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pxgdi {
namespace {

// The comparison is exact, so a coefficient that is merely close to 1, or a NaN, is refused.
bool unitOrZero(FLOAT v, int& out) {
    if (v == 0.0f) {
        out = 0;
    } else if (v == 1.0f) {
        out = 1;
    } else if (v == -1.0f) {
        out = -1;
    } else {
        return false;
    }
    return true;
}

bool wholeOffset(FLOAT v, std::int64_t& out) {
    // Infinity equals its own floor, so it needs the separate finiteness test.
    if (!std::isfinite(v) || std::floor(v) != v || std::fabs(v) > 2147483647.0f) return false;
    out = std::int64_t(v);
    return true;
}

bool fits(std::int64_t v) {
    return v >= std::numeric_limits<LONG>::min() && v <= std::numeric_limits<LONG>::max();
}

}  // namespace

XFORM QuarterTurn::toXform() const {
    return XFORM{FLOAT(m11), FLOAT(m12), FLOAT(m21), FLOAT(m22), FLOAT(dx), FLOAT(dy)};
}

void QuarterTurn::mapPoint(std::int64_t x, std::int64_t y, std::int64_t& ox,
                           std::int64_t& oy) const {
    ox = m11 * x + m21 * y + dx;
    oy = m12 * x + m22 * y + dy;
}

// The centre (x + 1/2, y + 1/2) maps to a centre; which pixel it is depends on
// whether the axis was flipped.
void QuarterTurn::mapPixel(std::int64_t x, std::int64_t y, std::int64_t& ox,
                           std::int64_t& oy) const {
    mapPoint(x, y, ox, oy);
    // One of the two coefficients is zero, so the sum is the sign of the axis. With m11 = -1 and
    // dx = 10, pixel 3 spans 3 to 4 and lands on 6 to 7: the point gives 7, the pixel is 6.
    if (m11 + m21 < 0) --ox;
    if (m12 + m22 < 0) --oy;
}

void QuarterTurn::unmapPixel(std::int64_t x, std::int64_t y, std::int64_t& ox,
                             std::int64_t& oy) const {
    // The flip correction is folded into the offset, then the transposed matrix undoes the turn.
    // For the same m11 = -1 and dx = 10, cx is 9 and pixel 6 returns to -(6 - 9) = 3.
    std::int64_t cx = dx + (m11 + m21 < 0 ? -1 : 0);
    std::int64_t cy = dy + (m12 + m22 < 0 ? -1 : 0);
    ox = m11 * (x - cx) + m12 * (y - cy);
    oy = m21 * (x - cx) + m22 * (y - cy);
}

bool QuarterTurn::mapRect(std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom, RECT& out) const {
    std::int64_t x1, y1, x2, y2;
    mapPoint(left, top, x1, y1);
    mapPoint(right, bottom, x2, y2);
    // A flipped axis exchanges the corners, and the result must have left <= right and top <=
    // bottom.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!fits(x1) || !fits(y1) || !fits(x2) || !fits(y2)) return false;
    out = RECT{LONG(x1), LONG(y1), LONG(x2), LONG(y2)};
    return true;
}

QuarterTurn QuarterTurn::then(const QuarterTurn& n) const {
    QuarterTurn r;
    r.m11 = n.m11 * m11 + n.m21 * m12;
    r.m21 = n.m11 * m21 + n.m21 * m22;
    r.m12 = n.m12 * m11 + n.m22 * m12;
    r.m22 = n.m12 * m21 + n.m22 * m22;
    // This offset is itself turned by the next transform before that one's own offset is added.
    r.dx = n.m11 * dx + n.m21 * dy + n.dx;
    r.dy = n.m12 * dx + n.m22 * dy + n.dy;
    return r;
}

QuarterTurn QuarterTurn::inverse() const {
    QuarterTurn r;
    r.m11 = m11;
    r.m21 = m12;
    r.m12 = m21;
    r.m22 = m22;
    // The inverse of a signed permutation is its transpose, so the offset goes back through the
    // transposed matrix, negated.
    r.dx = -(m11 * dx + m12 * dy);
    r.dy = -(m21 * dx + m22 * dy);
    return r;
}

bool quarterTurnOf(const XFORM& x, QuarterTurn& out) {
    QuarterTurn q;
    if (!unitOrZero(x.eM11, q.m11) || !unitOrZero(x.eM12, q.m12) || !unitOrZero(x.eM21, q.m21) ||
        !unitOrZero(x.eM22, q.m22) || !wholeOffset(x.eDx, q.dx) || !wholeOffset(x.eDy, q.dy)) {
        return false;
    }
    // Exactly one non-zero coefficient per row and column is required, which rejects collapsed
    // matrices and those with extra units. The output is written only on success.
    bool straight = q.m12 == 0 && q.m21 == 0 && q.m11 != 0 && q.m22 != 0;
    bool turned = q.m11 == 0 && q.m22 == 0 && q.m12 != 0 && q.m21 != 0;
    if (!straight && !turned) return false;
    out = q;
    return true;
}

}  // namespace pxgdi
