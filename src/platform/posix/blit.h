// The pixel copy behind BitBlt (and StretchBlt at 1:1).
#pragma once

#include "gdi_objects.h"

namespace pxgdi {

// Copies width x height pixels from (sourceX, sourceY) of source to the
// logical rectangle at (x, y) of destination, through its world transform and
// clip, cut to both surfaces; any overlap within one surface comes out as if
// the source were read first. Both DCs are checked and have surfaces, the
// extents are positive and the source transform is the identity.
BOOL copyPixels(DeviceContext& destination, int x, int y, int width, int height,
                DeviceContext& source, int sourceX, int sourceY);

// Checks common to BitBlt and StretchBlt: handles, raster operation, surfaces,
// source transform. Sets the last error and returns false on failure.
bool checkBlit(DeviceContext* destination, DeviceContext* source, DWORD rop);

}  // namespace pxgdi
