// One StretchBlt after its clip mapping: the device rectangles to fill, the
// taps of both axes, the source and the conversion, and the steps its paths
// share. Destination pixel (i, j) of the logical rectangle is the one at
// logical (x + i, y + j), turned by the destination's transform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "blit_source.h"
#include "pixel_convert.h"
#include "quarter_turn.h"
#include "stretch_axis.h"

namespace pxgdi {

struct StretchJob {
    const Surface& to;
    const QuarterTurn& turn;
    std::int64_t x;
    std::int64_t y;
    std::span<const RECT> rects;
    const Axis& across;
    const Axis& down;
    const BlitSource& source;
    PixelConverter& convert;
};

// The offsets [i0, i1) x [j0, j1) of the logical rectangle behind device
// rectangle r, and the source columns [kLow, kHigh) they read (empty when none).
struct RectSpan {
    std::int64_t i0, i1, j0, j1;
    int kLow, kHigh;
};
RectSpan spanOf(const StretchJob& job, const RECT& r);

// The raw destination values of row j, offsets [i0, i1), into the device;
// offsets that read no source pixel keep what the device holds.
void writeRow(const StretchJob& job, const RectSpan& span, std::int64_t j, const std::uint32_t* raw);

// Each path fills every rectangle of the job.
void stretchHalftone(const StretchJob& job);
// The one source pixel that Windows' stepping gives each destination pixel.
void stretchStepped(const StretchJob& job);
// The source pixels of each destination pixel ANDed (BLACKONWHITE) or ORed
// (WHITEONBLACK) in the destination's format.
void stretchCombined(const StretchJob& job, bool useAnd);

// HALFTONE at exactly half size on both axes, the destination not turned and
// the source all inside its surface: each destination pixel (X, Y) is the
// rounded mean of the 2 x 2 block at base + 2 (X, Y), which is what the area
// weights give (every weight one half on both axes), computed directly.
void stretchHalving(const StretchJob& job, std::int64_t baseX, std::int64_t baseY);

}  // namespace pxgdi
