/*
 * Builds 256-entry colour tables from two constant lists, the system palette by putting the static
 * colours at both ends and computing the entries between them.
 */
#include "colour_tables.h"

namespace pxgdi {
namespace {

constexpr Colour kStatic[kStaticColours] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
    0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr Colour kVga[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

}  // namespace

Colour staticColour(int i) { return kStatic[i]; }

void initialSystemPalette(Colour out[256]) {
    for (int i = 0; i < 10; ++i) {
        out[i] = kStatic[i];
        out[246 + i] = kStatic[10 + i];
    }
    // The cube fills 216 entries, 10 to 225, which leaves 226 to 245 for the greys.
    int next = 10;
    for (unsigned r = 0; r < 6; ++r) {
        for (unsigned g = 0; g < 6; ++g) {
            for (unsigned b = 0; b < 6; ++b) out[next++] = colourOf(r * 51, g * 51, b * 51);
        }
    }
    // Steps 1 to 20 over a divisor of 21 leave out black and white: v runs from 12 to 242.
    for (unsigned step = 1; next < 246; ++step) {
        unsigned v = step * 255 / 21;
        out[next++] = colourOf(v, v, v);
    }
}

void synthesisedTable(int bitsPerPixel, Colour out[256]) {
    // Entries past the 2 or 16 set below stay black.
    for (int i = 0; i < 256; ++i) out[i] = 0;
    if (bitsPerPixel == 1) {
        out[1] = 0xFFFFFF;
    } else if (bitsPerPixel == 4) {
        for (int i = 0; i < 16; ++i) out[i] = kVga[i];
    } else {
        initialSystemPalette(out);
    }
}

}  // namespace pxgdi
