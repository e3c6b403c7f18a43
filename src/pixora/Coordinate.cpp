/*
 * Computes the matrices that carry points and rectangles between the canvas and its turned view.
 * Set takes cosine and sine from a table of quarter turns, so the arithmetic stays in exact
 * integers, and adds offsets that keep the turned area at non-negative coordinates. TransformPoint
 * and TransformRect then apply whichever matrix the caller passes.
 */
#include "pixora/Coordinate.h"

#include <algorithm>

#include "utils/logger.h"

namespace {

struct Turn {
    std::int32_t cos;
    std::int32_t sin;
};

Turn quarterTurn(std::int32_t quarters) {
    switch (quarters) {
    case 0:
        return {1, 0};
    case 1:
        return {0, 1};
    case 2:
        return {-1, 0};
    case 3:
        return {0, -1};
    // Any other count gives an all-zero matrix, which sends every point to (0, 0).
    default:
        return {0, 0};
    }
}

// The turn, shifted so that the turned W x H area starts at (0, 0).
Matrix turnMatrix(Turn t, std::int64_t width, std::int64_t height) {
    // One quarter turn of 1920 x 1080 maps x to -y, which reaches down to -1080, so e is 1080; y
    // becomes x, so f is 0.
    const std::int64_t e = -std::min<std::int64_t>(t.cos * width - t.sin * height, 0);
    const std::int64_t f = -std::min<std::int64_t>(t.sin * width + t.cos * height, 0);
    return {t.cos, t.sin, -t.sin, t.cos, static_cast<std::int32_t>(e), static_cast<std::int32_t>(f)};
}

}  // namespace

POINT TransformPoint(POINT point, const Matrix& m) {
    const std::int64_t x = point.x;
    const std::int64_t y = point.y;
    return {static_cast<LONG>(m.a * x + m.c * y + m.e), static_cast<LONG>(m.b * x + m.d * y + m.f)};
}

RECT TransformRect(const RECT& rect, const Matrix& m) {
    const POINT p1 = TransformPoint({rect.left, rect.top}, m);
    const POINT p2 = TransformPoint({rect.right, rect.bottom}, m);
    return {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
}

void Coordinate::Set(std::int32_t rotate, std::int32_t width, std::int32_t height) {
    // The forward mapping turns the other way round from the inverse.
    const auto forwardQuarters = static_cast<std::int32_t>((4 - static_cast<std::int64_t>(rotate)) % 4);
    m_forward = turnMatrix(quarterTurn(forwardQuarters), width, height);
    m_xform = XFORM{static_cast<FLOAT>(m_forward.a), static_cast<FLOAT>(m_forward.b),
                    static_cast<FLOAT>(m_forward.c), static_cast<FLOAT>(m_forward.d),
                    static_cast<FLOAT>(m_forward.e), static_cast<FLOAT>(m_forward.f)};
    const bool sideways = rotate == 1 || rotate == 3;
    const std::int32_t viewWidth = sideways ? height : width;
    const std::int32_t viewHeight = sideways ? width : height;
    const Turn inverse = quarterTurn(rotate);
    // The inverse starts from the view and so needs the view's size. With rotate 1 and width 1920,
    // canvas (10, 20) goes to view (20, 1910) and returns as (1920 - 1910, 20).
    m_inverse = turnMatrix(inverse, viewWidth, viewHeight);
    PX_LOG(ns17::LOG_I, "New rotate: %d, wh=%d,%d, cos=%d, sin=%d, offset:%d,%d, inv-offset:%d,%d", rotate,
           viewWidth, viewHeight, inverse.cos, inverse.sin, m_forward.e, m_forward.f, m_inverse.e,
           m_inverse.f);
}
