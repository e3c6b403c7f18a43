// Rows of pixels into 32-bit colours with AVX-512 (F, BW and VBMI), forwards
// or turned round, where the processor has it: a vector permute puts the
// source pixels in the order the in-lane widening then writes out, so the
// turn of a half-turned paint costs no pass of its own. Each kernel does whole
// vectors and returns how many pixels it did (0 without AVX-512); the caller
// does the rest. Turned round, pixel i of the source goes to out[count - 1 - i].
#pragma once

#include <cstdint>

#include "pixel_format.h"

namespace pxgdi::wide {

// The colour table split into its four byte planes, for the table kernel.
struct TablePlanes {
    alignas(64) std::uint8_t bytes[4][256];
    bool fourth = false;  // some entry has a nonzero top byte
};

// Whether the kernels run on this processor.
bool available();
void splitTable(const Colour* table, TablePlanes& planes);

// 8-bit indices looked up in the table.
int tableRow(const std::uint8_t* p, int count, const TablePlanes& planes, Colour* out, bool reversed);
// 5-6-5 or 5-5-5 pixels widened as Channel::expand does.
int rgb16Row(const std::uint8_t* p, int count, bool sixGreenBits, Colour* out, bool reversed);
// Blue, green, red bytes; every load stays inside the count pixels.
int rgb24Row(const std::uint8_t* p, int count, Colour* out, bool reversed);
// 32-bit words as they are, turned round.
int reversedWords(const std::uint32_t* in, int count, std::uint32_t* out);

}  // namespace pxgdi::wide
