// Colour tables the layer starts from or synthesises.
#pragma once

#include "pixel_format.h"

namespace pxgdi {

// The 20 static colours of a palette display: the default palette's entries,
// entries 0-9 and 246-255 of the system palette.
constexpr int kStaticColours = 20;
Colour staticColour(int i);

// The system palette of the 8-bit display before any palette is realised:
// the static colours around a 6 x 6 x 6 colour cube and a 20-step grey ramp.
void initialSystemPalette(Colour out[256]);

// What GetDIBits reports for an indexed format that the bitmap does not have:
// black and white, the 16 VGA colours, or the initial system palette.
void synthesisedTable(int bitsPerPixel, Colour out[256]);

}  // namespace pxgdi
