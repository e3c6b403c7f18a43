// A block of pixel memory and its layout: what bitmaps and window backing
// stores are made of. Rows are counted from the top whatever the order in
// memory; every access goes through a row address of a row inside the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixel_format.h"
#include "win32_types.h"

namespace pxgdi {

// Bytes per row: whole 32-bit words, the rule of every DIB. Negative when
// the row does not fit the limits below.
std::int64_t rowBytes(int bitsPerPixel, std::int64_t width);

// The largest pixel memory the layer allocates for one surface.
constexpr std::int64_t kMaxSurfaceBytes = std::int64_t(1) << 30;

struct FreeMemory {
    void operator()(BYTE* p) const;
};
// Shared: a draw holds its surfaces' memory while it draws after letting go
// of the layer lock, so that a bitmap or window deleted meanwhile frees its
// pixels only when that draw is done.
using PixelMemory = std::shared_ptr<BYTE>;

struct Surface {
    BYTE* bits = nullptr;  // lowest address of the pixel memory
    int width = 0;
    int height = 0;
    std::int64_t stride = 0;
    bool topDown = true;
    PixelFormat format;

    bool empty() const { return bits == nullptr; }
    BYTE* row(int y) const {
        return bits + (topDown ? y : height - 1 - y) * stride;
    }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
};

// Zeroed memory for a width x height surface of the format; false when the
// size breaks the limits or memory is short.
bool allocateSurface(Surface& surface, PixelMemory& memory, int width, int height, bool topDown,
                     const PixelFormat& format);

// count raw values of row y from column x on; the span lies inside the surface.
void readRaw(const Surface& s, int x, int y, int count, std::uint32_t* out);
void writeRaw(const Surface& s, int x, int y, int count, const std::uint32_t* in);

// count raw values along a line from (x, y), each step moving (stepX, stepY)
// pixels (each -1, 0 or 1); every pixel on the way lies inside the surface.
void gatherRaw(const Surface& s, int x, int y, int stepX, int stepY, int count, std::uint32_t* out);

// count pixels of row y from column x on set to one raw value.
void fillRaw(const Surface& s, int x, int y, int count, std::uint32_t raw);

// One raw value at (x, y), inside the surface.
std::uint32_t readPixel(const Surface& s, int x, int y);

}  // namespace pxgdi
