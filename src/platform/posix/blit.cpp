#include "blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "blit_source.h"
#include "draw_target.h"
#include "pixel_convert.h"
#include "win32_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pxgdi {
namespace {

std::vector<std::uint32_t>& rowScratch() {
    thread_local std::vector<std::uint32_t> row;
    return row;
}

// Rows of one rectangle moved by a whole-pixel offset within one surface,
// in the order that reads every source row before it is overwritten.
void moveWithin(const Surface& s, const RECT& r, std::int64_t offX, std::int64_t offY) {
    int width = r.right - r.left;
    int bytesPerPixel = s.format.bitsPerPixel / 8;
    std::vector<std::uint32_t>& row = rowScratch();
    if (bytesPerPixel == 0) row.resize(std::size_t(width));
    bool upward = offY < 0;  // the source is above: start at the bottom
    for (int k = 0; k < r.bottom - r.top; ++k) {
        int y = upward ? r.bottom - 1 - k : r.top + k;
        int sx = int(r.left + offX);
        int sy = int(y + offY);
        if (bytesPerPixel != 0) {
            std::memmove(s.row(y) + std::size_t(r.left) * std::size_t(bytesPerPixel),
                         s.row(sy) + std::size_t(sx) * std::size_t(bytesPerPixel),
                         std::size_t(width) * std::size_t(bytesPerPixel));
        } else {
            readRaw(s, sx, sy, width, row.data());
            writeRaw(s, r.left, y, width, row.data());
        }
    }
}

void copyRows(const Surface& from, const Surface& to, const RECT& r, std::int64_t offX, std::int64_t offY,
              PixelConverter& convert) {
    const int width = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        convert.copyRow(from, int(r.left + offX), int(y + offY), to, r.left, y, width);
    }
}

// Device pixels are taken in square tiles, so that the source columns a
// turned blit reads stay in the cache from one device row to the next.
constexpr int kTile = 64;

// count words in the opposite order.
void reverseCopy(const std::uint32_t* in, int count, std::uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4 - i), _mm_shuffle_epi32(v, 0x1B));
    }
#endif
    for (; i < count; ++i) out[count - 1 - i] = in[i];
}

// count pixels along a line, each step bytes on, packed side by side.
template <int Bytes>
void gatherRun(const BYTE* p, std::ptrdiff_t step, int count, BYTE* out) {
    for (int i = 0; i < count; ++i, p += step) std::memcpy(out + i * Bytes, p, Bytes);
}

using GatherRun = void (*)(const BYTE*, std::ptrdiff_t, int, BYTE*);

// The same for pixels whose bytes are blue, green, red (24 and 32 bits with
// the plain masks): straight into a 32-bit destination as colours, or as
// they are when the formats are the same. Loads is the size of each load: a
// 24-bit pixel is read with 4 bytes only where a byte follows it in memory.
template <int Bytes, int Loads, std::uint32_t Mask>
void gatherColours(const BYTE* p, std::ptrdiff_t step, int count, BYTE* out) {
    auto* words = reinterpret_cast<std::uint32_t*>(out);
    for (int i = 0; i < count; ++i, p += step) {
        std::uint32_t v;
        if constexpr (Loads == 4) {
            std::memcpy(&v, p, 4);
        } else {
            v = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        }
        words[i] = v & Mask;
    }
}

GatherRun gatherRunOf(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8: return gatherRun<1>;
    case 16: return gatherRun<2>;
    case 24: return gatherRun<3>;
    case 32: return gatherRun<4>;
    default: return nullptr;
    }
}

void copyTurned(const Surface& to, const RECT& r, const QuarterTurn& t, std::int64_t baseX, std::int64_t baseY,
                const BlitSource& source, PixelConverter& convert) {
    std::uint32_t raw[kTile];
    // Room for the 16-byte loads of the row kernels past the last pixel.
    alignas(16) BYTE packed[4 * kTile + 16];
    // Along a device row the source moves by the first column of the inverse,
    // from one device row to the next by its second.
    const int stepX = t.m11;
    const int stepY = t.m21;
    const Surface& from = source.surface();
    GatherRun run = source.pixels(0, 0) != nullptr ? gatherRunOf(from.format.bitsPerPixel) : nullptr;
    // Whether run writes the destination's pixels themselves.
    bool into = false;
    if (run != nullptr && to.format.bitsPerPixel == 32 && (convert.identity() || (from.format.plain && to.format.plain))) {
        into = true;
        run = from.format.bitsPerPixel == 24 ? gatherColours<3, 4, 0xFFFFFF>
              : convert.identity()           ? gatherColours<4, 4, 0xFFFFFFFF>
                                             : gatherColours<4, 4, 0xFFFFFF>;
    }
    // A half turn or a mirror: each run is part of one source row, backwards.
    const bool mirrored = run != nullptr && stepX == -1 && stepY == 0 && to.format.bitsPerPixel == 32 &&
                          (convert.identity() || convert.writer().colourIsRaw());
    // Palette indices looked up on the way, into a 32-bit destination.
    const bool lookUp = run != nullptr && !into && from.format.bitsPerPixel == 8 && convert.writer().colourIsRaw();
    const Colour* table = from.format.table.data();
    // 16-bit pixels widened on the way, into a 32-bit destination.
    const bool widen = run != nullptr && !into && from.format.bitsPerPixel == 16 && convert.writer().colourIsRaw();
    const BYTE* memoryEnd = from.bits + from.stride * from.height;
    const std::ptrdiff_t bytes = from.format.bitsPerPixel / 8;
    const std::ptrdiff_t down = from.topDown ? std::ptrdiff_t(from.stride) : -std::ptrdiff_t(from.stride);
    const std::ptrdiff_t along = stepY * down + stepX * bytes;
    const std::ptrdiff_t nextRow = t.m22 * down + t.m12 * bytes;
    if (mirrored) {
        // Each device row is part of one source row, backwards: read forwards
        // as a whole (as colours unless the formats are the same), then
        // written turned round.
        const int width = r.right - r.left;
        std::vector<std::uint32_t>& row = rowScratch();
        row.resize(std::size_t(width));
        for (LONG dy = r.top; dy < r.bottom; ++dy) {
            std::int64_t lx, ly;
            t.unmapPixel(r.left, dy, lx, ly);
            const int sx = int(lx + baseX) - width + 1;
            const int sy = int(ly + baseY);
            const std::uint32_t* forwards = reinterpret_cast<const std::uint32_t*>(source.pixels(sx, sy));
            if (!convert.identity()) {
                convert.reader().read(from, sx, sy, width, row.data());
                forwards = row.data();
            }
            reverseCopy(forwards, width, reinterpret_cast<std::uint32_t*>(to.row(dy)) + r.left);
        }
        return;
    }
    for (LONG top = r.top; top < r.bottom; top += kTile) {
        const LONG bottom = std::min<LONG>(r.bottom, top + kTile);
        for (LONG left = r.left; left < r.right; left += kTile) {
            const int width = int(std::min<LONG>(r.right, left + kTile) - left);
            std::int64_t lx, ly;
            t.unmapPixel(left, top, lx, ly);
            if (run == nullptr) {
                for (LONG dy = top; dy < bottom; ++dy, lx += t.m12, ly += t.m22) {
                    source.gather(int(lx + baseX), int(ly + baseY), stepX, stepY, width, raw);
                    convert.putRaw(raw, width, to, left, dy);
                }
                continue;
            }
            const BYTE* p = source.pixels(int(lx + baseX), int(ly + baseY));
            for (LONG dy = top; dy < bottom; ++dy, p += nextRow) {
                if (widen && convert.reader().gather(p, along, width, reinterpret_cast<Colour*>(to.row(dy)) + left)) {
                    continue;
                }
                if (lookUp) {
                    auto* out = reinterpret_cast<Colour*>(to.row(dy)) + left;
                    const BYTE* q = p;
                    for (int i = 0; i < width; ++i, q += along) out[i] = table[*q];
                } else if (into) {
                    const BYTE* last = p + (width - 1) * along;
                    const bool room = bytes == 4 || memoryEnd - std::max(p, last) >= 4;
                    (room ? run : gatherColours<3, 3, 0xFFFFFF>)(p, along, width, to.row(dy) + 4 * std::size_t(left));
                } else {
                    run(p, along, width, packed);
                    convert.putPixels(packed, width, to, left, dy);
                }
            }
        }
    }
}

}  // namespace

bool checkBlit(DeviceContext* destination, DeviceContext* source, DWORD rop) {
    if (destination == nullptr || source == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return false;
    }
    // Only plain copies; the display DC has no pixels; a source transform is
    // not offered.
    if (rop != SRCCOPY || destination->surface() == nullptr || source->surface() == nullptr ||
        !source->transform.identity()) {
        fail(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

BOOL copyPixels(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                int sourceX, int sourceY) {
    const Surface& to = *dst.surface();
    const Surface& from = *src.surface();
    // The offsets (i, j) whose source pixel lies inside the source surface.
    std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t(sourceX));
    std::int64_t i1 = std::min<std::int64_t>(width, std::int64_t(from.width) - sourceX);
    std::int64_t j0 = std::max<std::int64_t>(0, -std::int64_t(sourceY));
    std::int64_t j1 = std::min<std::int64_t>(height, std::int64_t(from.height) - sourceY);
    if (i0 >= i1 || j0 >= j1) return TRUE;
    const QuarterTurn& t = dst.transform;
    RECT device;
    if (!t.mapRect(x + i0, y + j0, x + i1, y + j1, device)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::span<const RECT> rects = drawableRects(dst, device);
    if (rects.empty()) return TRUE;
    bool sameSurface = to.bits == from.bits;
    bool straight = t.m11 == 1 && t.m22 == 1;
    if (straight && !(sameSurface && rects.size() > 1)) {
        // source = device + offset
        std::int64_t offX = std::int64_t(sourceX) - x - t.dx;
        std::int64_t offY = std::int64_t(sourceY) - y - t.dy;
        if (sameSurface) {
            moveWithin(to, rects[0], offX, offY);
        } else {
            PixelConverter convert(from.format, to.format);
            for (const RECT& r : rects) copyRows(from, to, r, offX, offY, convert);
        }
        return TRUE;
    }
    RECT area{LONG(sourceX + i0), LONG(sourceY + j0), LONG(sourceX + i1), LONG(sourceY + j1)};
    BlitSource source(from, area, sameSurface);
    PixelConverter convert(from.format, to.format);
    for (const RECT& r : rects) copyTurned(to, r, t, sourceX - std::int64_t(x), sourceY - std::int64_t(y), source, convert);
    return TRUE;
}

}  // namespace pxgdi

using namespace pxgdi;

extern "C" BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source,
                       int sourceX, int sourceY, DWORD rop) {
    LayerLock lock(layerMutex());
    DeviceContext* dst = lookup<DeviceContext>(destination);
    DeviceContext* src = lookup<DeviceContext>(source);
    if (!checkBlit(dst, src, rop)) return FALSE;
    if (width < 0 || height < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0) return TRUE;
    return copyPixels(*dst, x, y, width, height, *src, sourceX, sourceY);
}
