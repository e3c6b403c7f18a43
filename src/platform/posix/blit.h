// The pixel copy behind BitBlt (and StretchBlt at 1:1).
#pragma once

#include "gdi_objects.h"

namespace pxgdi {

// What a draw reads of its DCs, taken while it holds the layer lock: copies
// of the surfaces, whose pixel memory it holds, and of the destination's
// transform and stretch mode. Once it has its clip rectangles too (scratch of
// its thread) it lets go of the lock and draws from these alone.
class DrawState {
public:
    // Both DCs have surfaces; source may be null (a fill).
    DrawState(const DeviceContext& destination, const DeviceContext* source);

    Surface to;
    Surface from;
    QuarterTurn transform;
    int stretchMode;

private:
    PixelMemory m_toMemory;
    PixelMemory m_fromMemory;
};

// Copies width x height pixels from (sourceX, sourceY) of source to the
// logical rectangle at (x, y) of destination, through its world transform and
// clip, cut to both surfaces; any overlap within one surface comes out as if
// the source were read first. Both DCs are checked and have surfaces, the
// extents are positive and the source transform is the identity. lock holds
// the layer lock; it is let go before the pixels are copied.
BOOL copyPixels(LayerLock& lock, DeviceContext& destination, int x, int y, int width, int height,
                DeviceContext& source, int sourceX, int sourceY);

// Checks common to BitBlt and StretchBlt: handles, raster operation, surfaces,
// source transform. Sets the last error and returns false on failure.
bool checkBlit(DeviceContext* destination, DeviceContext* source, DWORD rop);

}  // namespace pxgdi
