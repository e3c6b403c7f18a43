/*
 * Keeps the chosen display format and the system palette, and answers capability and palette
 * queries from them. Both are shared by all threads: the exported functions take the layer lock,
 * while the plain helpers take none and count on their caller holding it. Choosing a format also
 * resets the palette to its initial colours.
 */
#include "display.h"

#include "colour_tables.h"
#include "gdi_objects.h"

namespace pxgdi {
namespace {

pxhost::DisplayFormat s_format = pxhost::DisplayFormat::TrueColour32;

Colour* paletteStore() {
    static Colour entries[256];
    // The initialiser of a local static runs once, so the palette is filled before the first
    // caller sees it and later calls do not undo changes made to it.
    static bool ready = [] {
        initialSystemPalette(entries);
        return true;
    }();
    (void)ready;
    return entries;
}

}  // namespace

int displayBitsPerPixel() {
    switch (s_format) {
    case pxhost::DisplayFormat::TrueColour32: return 32;
    case pxhost::DisplayFormat::HighColour16: return 16;
    case pxhost::DisplayFormat::Palette8: return 8;
    }
    return 32;
}

bool paletteDisplay() { return s_format == pxhost::DisplayFormat::Palette8; }

PixelFormat displayBitmapFormat() {
    switch (s_format) {
    case pxhost::DisplayFormat::HighColour16: return packedFormat(16, 0xF800, 0x07E0, 0x001F, true);
    case pxhost::DisplayFormat::Palette8: return indexedFormat(8, paletteStore(), 256);
    case pxhost::DisplayFormat::TrueColour32: break;
    }
    // Serves the 32-bit display and is also the fallback for a value outside the enumeration,
    // matching displayBitsPerPixel.
    return packedFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, true);
}

// Returns the live table and not a copy, so a write through the pointer changes the palette.
Colour* systemPalette() { return paletteStore(); }

}  // namespace pxgdi

using namespace pxgdi;

void pxhost::setDisplayFormat(DisplayFormat format) {
    LayerLock lock(layerMutex());
    s_format = format;
    initialSystemPalette(paletteStore());
}

pxhost::DisplayFormat pxhost::displayFormat() {
    LayerLock lock(layerMutex());
    return s_format;
}

extern "C" {

int GetDeviceCaps(HDC hdc, int index) {
    LayerLock lock(layerMutex());
    if (checkedLookup<DeviceContext>(hdc) == nullptr) return 0;
    bool palette = paletteDisplay();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return kDisplayWidth;
    case VERTRES: return kDisplayHeight;
    case BITSPIXEL: return displayBitsPerPixel();
    case PLANES: return 1;
    case NUMCOLORS: return palette ? kStaticColours : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT | (palette ? RC_PALETTE : 0);
    case SIZEPALETTE: return palette ? 256 : 0;
    case NUMRESERVED: return palette ? kStaticColours : 0;
    case COLORRES: return palette ? 18 : 24;
    default: return 0;
    }
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
    LayerLock lock(layerMutex());
    if (checkedLookup<DeviceContext>(hdc) == nullptr) return 0;
    if (!paletteDisplay()) return 0;
    // A null array asks for the palette size, whatever start and count are.
    if (entries == nullptr) return 256;
    if (start >= 256) return 0;
    // start is below 256 here, so the subtraction cannot wrap: start 250 with count 10 gives 6.
    UINT n = count < 256 - start ? count : 256 - start;
    for (UINT i = 0; i < n; ++i) entries[i] = entryOf(systemPalette()[start + i]);
    return n;
}

}  // extern "C"
