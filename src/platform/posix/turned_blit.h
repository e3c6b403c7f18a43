// The pixel copy of a blit whose destination is turned or mirrored.
#pragma once

#include <cstdint>

#include "blit_source.h"
#include "pixel_convert.h"
#include "quarter_turn.h"

namespace pxgdi {

// Fills device rectangle r of `to`: device pixel (X, Y) takes the source pixel
// at t's inverse of (X, Y) plus base.
void copyTurned(const Surface& to, const RECT& r, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                const BlitSource& source, PixelConverter& convert);

}  // namespace pxgdi
