// Default colour tables of the palette depths and their conversion to the
// entries of a DIB colour table.
#pragma once

#include "win32.h"

// Writes the default palette of a 1-, 2-, 4-, 6- or 8-bit display into
// `entries` (room for 256) and returns the number written; 0 for any other
// depth. Entries past the result are left as the caller set them.
int DefaultPalette(int bits, PALETTEENTRY* entries);

// Turns n palette entries (red, green, blue, flags) into colour-table entries
// (blue, green, red, 0) in place; n of zero or less changes nothing.
void PaletteToRgbQuad(PALETTEENTRY* entries, int n);
