#include "surface.h"

#include <cstdlib>
#include <cstring>

namespace pxgdi {

std::int64_t rowBytes(int bitsPerPixel, std::int64_t width) {
    if (width <= 0 || width > 0x7FFFFFFF) return -1;
    return (std::int64_t(bitsPerPixel) * width + 31) / 32 * 4;
}

void FreeMemory::operator()(BYTE* p) const { std::free(p); }

bool allocateSurface(Surface& surface, PixelMemory& memory, int width, int height, bool topDown,
                     const PixelFormat& format) {
    std::int64_t stride = rowBytes(format.bitsPerPixel, width);
    if (stride <= 0 || height <= 0 || stride * height > kMaxSurfaceBytes) return false;
    auto* bits = static_cast<BYTE*>(std::calloc(std::size_t(stride * height), 1));
    if (bits == nullptr) return false;
    try {
        memory.reset(bits, FreeMemory{});
    } catch (const std::bad_alloc&) {
        return false;  // the deleter has freed bits
    }
    surface.bits = bits;
    surface.width = width;
    surface.height = height;
    surface.stride = stride;
    surface.topDown = topDown;
    surface.format = format;
    return true;
}

void readRaw(const Surface& s, int x, int y, int count, std::uint32_t* out) {
    const BYTE* row = s.row(y);
    switch (s.format.bitsPerPixel) {
    case 1:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            out[i] = (row[px >> 3] >> (7 - (px & 7))) & 1;
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            out[i] = (px & 1) ? row[px >> 1] & 0x0F : row[px >> 1] >> 4;
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i) out[i] = row[x + i];
        break;
    case 16: {
        const BYTE* p = row + std::size_t(x) * 2;
        for (int i = 0; i < count; ++i, p += 2) out[i] = p[0] | (std::uint32_t(p[1]) << 8);
        break;
    }
    case 24: {
        const BYTE* p = row + std::size_t(x) * 3;
        for (int i = 0; i < count; ++i, p += 3) {
            out[i] = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        }
        break;
    }
    case 32:
        std::memcpy(out, row + std::size_t(x) * 4, std::size_t(count) * 4);
        break;
    }
}

void writeRaw(const Surface& s, int x, int y, int count, const std::uint32_t* in) {
    BYTE* row = s.row(y);
    switch (s.format.bitsPerPixel) {
    case 1:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            BYTE bit = BYTE(0x80 >> (px & 7));
            if (in[i] & 1) {
                row[px >> 3] |= bit;
            } else {
                row[px >> 3] &= BYTE(~bit);
            }
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            BYTE& b = row[px >> 1];
            b = (px & 1) ? BYTE((b & 0xF0) | (in[i] & 0x0F)) : BYTE((b & 0x0F) | (in[i] << 4));
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i) row[x + i] = BYTE(in[i]);
        break;
    case 16: {
        BYTE* p = row + std::size_t(x) * 2;
        for (int i = 0; i < count; ++i, p += 2) {
            p[0] = BYTE(in[i]);
            p[1] = BYTE(in[i] >> 8);
        }
        break;
    }
    case 24: {
        BYTE* p = row + std::size_t(x) * 3;
        for (int i = 0; i < count; ++i, p += 3) {
            p[0] = BYTE(in[i]);
            p[1] = BYTE(in[i] >> 8);
            p[2] = BYTE(in[i] >> 16);
        }
        break;
    }
    case 32:
        std::memcpy(row + std::size_t(x) * 4, in, std::size_t(count) * 4);
        break;
    }
}

void gatherRaw(const Surface& s, int x, int y, int stepX, int stepY, int count, std::uint32_t* out) {
    if (stepY == 0 && stepX == 1) {
        readRaw(s, x, y, count, out);
        return;
    }
    int bytes = s.format.bitsPerPixel / 8;
    if (bytes == 0) {
        for (int i = 0; i < count; ++i) out[i] = readPixel(s, x + i * stepX, y + i * stepY);
        return;
    }
    // Rows step by the stride, in the direction of the row order in memory.
    std::ptrdiff_t rowStep = std::ptrdiff_t(s.topDown ? s.stride : -s.stride) * stepY;
    const BYTE* p = s.row(y) + std::ptrdiff_t(x) * bytes;
    std::ptrdiff_t step = rowStep + std::ptrdiff_t(stepX) * bytes;
    switch (bytes) {
    case 1:
        for (int i = 0; i < count; ++i, p += step) out[i] = p[0];
        break;
    case 2:
        for (int i = 0; i < count; ++i, p += step) out[i] = p[0] | (std::uint32_t(p[1]) << 8);
        break;
    case 3:
        for (int i = 0; i < count; ++i, p += step) {
            out[i] = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        }
        break;
    default:
        for (int i = 0; i < count; ++i, p += step) std::memcpy(&out[i], p, 4);
        break;
    }
}

void fillRaw(const Surface& s, int x, int y, int count, std::uint32_t raw) {
    BYTE* row = s.row(y);
    switch (s.format.bitsPerPixel) {
    case 8: std::memset(row + x, int(raw & 0xFF), std::size_t(count)); return;
    case 32: {
        BYTE* p = row + std::size_t(x) * 4;
        for (int i = 0; i < count; ++i, p += 4) std::memcpy(p, &raw, 4);
        return;
    }
    case 16:
    case 24: {
        const std::size_t bytes = std::size_t(s.format.bitsPerPixel / 8);
        BYTE* p = row + std::size_t(x) * bytes;
        for (int i = 0; i < count; ++i, p += bytes) std::memcpy(p, &raw, bytes);  // little-endian
        return;
    }
    default:
        for (int i = 0; i < count; ++i) writeRaw(s, x + i, y, 1, &raw);
        return;
    }
}

std::uint32_t readPixel(const Surface& s, int x, int y) {
    std::uint32_t v;
    readRaw(s, x, y, 1, &v);
    return v;
}

}  // namespace pxgdi
