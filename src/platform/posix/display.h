// The display: the format chosen through pxhost::setDisplayFormat and, for
// the palette display, the system palette. Read under the layer lock.
#pragma once

#include "pixel_format.h"

namespace pxgdi {

// The size GetDeviceCaps reports for the display and every DC on it.
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;

int displayBitsPerPixel();
bool paletteDisplay();
// The format of bitmaps compatible with the display.
PixelFormat displayBitmapFormat();
// The 256 entries of the system palette (meaningful on the palette display).
Colour* systemPalette();

}  // namespace pxgdi
