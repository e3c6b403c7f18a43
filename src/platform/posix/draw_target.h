// Where a drawing on a DC may put pixels: the device rectangles inside its
// surface, its system clip (the region a paint DC paints) and its clip region.
#pragma once

#include <span>

#include "gdi_objects.h"

namespace pxgdi {

// The effective clip of dc within area (device coordinates), as banded
// rectangles. The list lives in scratch of the calling thread until its next
// call. Empty when the DC has no surface.
std::span<const RECT> drawableRects(const DeviceContext& dc, const RECT& area);

// The whole effective clip of dc: its surface (the display's size for the
// display DC) cut by the system clip and the clip region.
void effectiveClip(const DeviceContext& dc, Region& out);

}  // namespace pxgdi
