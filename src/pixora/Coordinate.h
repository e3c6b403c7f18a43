// The mapping between canvas coordinates (the remote screen as sent) and view
// coordinates (the picture turned by quarter turns).
#pragma once

#include <cstdint>

#include "win32.h"

// Maps (x, y) to (a*x + c*y + e, b*x + d*y + f), the convention of XFORM.
struct Matrix {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
    std::int32_t d;
    std::int32_t e;
    std::int32_t f;
};

POINT TransformPoint(POINT point, const Matrix& m);

// Maps both corners; the result is normalised (left <= right, top <= bottom) and
// keeps right and bottom exclusive, which is exact for quarter turns.
RECT TransformRect(const RECT& rect, const Matrix& m);

struct Coordinate {
    XFORM m_xform{};     // m_forward as a world transform
    Matrix m_forward{};  // canvas to view
    Matrix m_inverse{};  // view to canvas

    // Rebuilds the three matrices for rotate quarter turns of a W x H surface.
    void Set(std::int32_t rotate, std::int32_t width, std::int32_t height);
};
