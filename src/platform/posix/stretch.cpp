// StretchBlt. In HALFTONE mode each destination pixel is the area average of
// the source pixels its footprint covers, weighted by the covered area (the
// same rule enlarges: a pixel that straddles two source pixels blends them);
// every other mode takes the source pixel under the centre of the destination
// pixel. Parts of the footprint outside the source surface do not count; a
// destination pixel with no source pixel at all is left as it is. No
// dithering: the brush origin is kept but not used.
#include <algorithm>
#include <vector>

#include "blit.h"
#include "blit_source.h"
#include "draw_target.h"
#include "pixel_convert.h"
#include "win32_kernel.h"

namespace pxgdi {
namespace {

constexpr std::uint32_t kUnit = 1u << 16;  // the weights of one destination pixel sum to this

struct Tap {
    int source;
    std::uint32_t weight;
};

// For each destination offset of [first, end) along one axis: its taps.
struct Axis {
    std::int64_t first = 0;
    std::vector<std::uint32_t> start;  // size end - first + 1, into taps
    std::vector<Tap> taps;

    std::size_t count(std::int64_t i) const { return start[i - first + 1] - start[i - first]; }
    const Tap* of(std::int64_t i) const { return taps.data() + start[i - first]; }
};

// Destination extent n over source extent m starting at origin, along an axis
// whose source surface is size pixels long.
void buildAxis(Axis& axis, std::int64_t first, std::int64_t end, std::int64_t n, std::int64_t m,
               std::int64_t origin, std::int64_t size, bool area) {
    axis.first = first;
    axis.start.clear();
    axis.taps.clear();
    // Source offsets u inside the surface.
    std::int64_t uLow = std::max<std::int64_t>(0, -origin);
    std::int64_t uHigh = std::min<std::int64_t>(m, size - origin);
    for (std::int64_t i = first; i < end; ++i) {
        axis.start.push_back(std::uint32_t(axis.taps.size()));
        if (!area) {
            std::int64_t u = (2 * i + 1) * m / (2 * n);
            if (u >= uLow && u < uHigh) axis.taps.push_back({int(origin + u), kUnit});
            continue;
        }
        // The footprint [i m, (i + 1) m) against source pixels [u n, (u + 1) n).
        std::int64_t u0 = std::max(uLow, i * m / n);
        std::int64_t u1 = std::min(uHigh, ((i + 1) * m + n - 1) / n);
        if (u0 >= u1) continue;
        std::size_t begin = axis.taps.size();
        std::int64_t total = 0;
        for (std::int64_t u = u0; u < u1; ++u) {
            std::int64_t covered = std::min((u + 1) * n, (i + 1) * m) - std::max(u * n, i * m);
            total += covered;
            axis.taps.push_back({int(origin + u), std::uint32_t(covered)});
        }
        // Weights in units of 1/65536 of the covered part, summing exactly.
        std::uint32_t sum = 0;
        std::size_t largest = begin;
        for (std::size_t k = begin; k < axis.taps.size(); ++k) {
            std::int64_t covered = axis.taps[k].weight;
            if (covered > std::int64_t(axis.taps[largest].weight)) largest = k;
            axis.taps[k].weight = std::uint32_t(covered * kUnit / total);
        }
        for (std::size_t k = begin; k < axis.taps.size(); ++k) sum += axis.taps[k].weight;
        axis.taps[largest].weight += kUnit - sum;
    }
    axis.start.push_back(std::uint32_t(axis.taps.size()));
}

struct Scratch {
    Axis across;
    Axis down;
    std::vector<std::uint32_t> sourceRow;
    // Horizontal sums (three per destination pixel) of the last source rows,
    // slot k % capacity holding row ringRow[slot].
    std::vector<std::uint32_t> ring;
    std::vector<int> ringRow;
    std::vector<std::uint64_t> sums;  // three per destination pixel
    std::vector<std::uint32_t> out;   // raw destination values
};

// The weighted channel sums of one source row (colours from kLow on) for the
// destination offsets [i0, i1); each sum is at most 255 x 65536.
void horizontalSums(const Axis& across, std::int64_t i0, std::int64_t i1, const Colour* row, int kLow,
                    std::uint32_t* out) {
    for (std::int64_t i = i0; i < i1; ++i, out += 3) {
        std::size_t c = across.count(i);
        const Tap* tap = across.of(i);
        std::uint32_t red = 0, green = 0, blue = 0;
        for (std::size_t q = 0; q < c; ++q) {
            Colour v = row[tap[q].source - kLow];
            red += redOf(v) * tap[q].weight;
            green += greenOf(v) * tap[q].weight;
            blue += blueOf(v) * tap[q].weight;
        }
        out[0] = red;
        out[1] = green;
        out[2] = blue;
    }
}

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Exact halving between formats whose raw values are their colours: the
// rounded mean of each 2 x 2 block, which is what the area weights give
// (every weight is one half on both axes), computed directly.
void halve(const Surface& to, const RECT& r, std::int64_t baseX, std::int64_t baseY, const BlitSource& source,
           std::vector<std::uint32_t>& rows, std::vector<std::uint32_t>& out) {
    int width = r.right - r.left;
    rows.resize(4 * std::size_t(width));
    out.resize(std::size_t(width));
    std::uint32_t* top = rows.data();
    std::uint32_t* bottom = top + 2 * width;
    for (LONG y = r.top; y < r.bottom; ++y) {
        int sx = int(baseX + 2 * std::int64_t(r.left));
        int sy = int(baseY + 2 * std::int64_t(y));
        source.readRow(sx, sy, 2 * width, top);
        source.readRow(sx, sy + 1, 2 * width, bottom);
        for (int i = 0; i < width; ++i) {
            std::uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i], d = bottom[2 * i + 1];
            // Red and blue in one word, green in another.
            std::uint32_t rb = (a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF) + 0x020002;
            std::uint32_t g = (a & 0x00FF00) + (b & 0x00FF00) + (c & 0x00FF00) + (d & 0x00FF00) + 0x000200;
            out[std::size_t(i)] = ((rb >> 2) & 0xFF00FF) | ((g >> 2) & 0x00FF00);
        }
        writeRaw(to, r.left, y, width, out.data());
    }
}

}  // namespace
}  // namespace pxgdi

using namespace pxgdi;

namespace {

BOOL stretchPixels(DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                   int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
    const Surface& to = *dst.surface();
    const Surface& from = *src.surface();
    const QuarterTurn& t = dst.transform;
    RECT device;
    if (!t.mapRect(x, y, std::int64_t(x) + width, std::int64_t(y) + height, device)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::span<const RECT> rects = drawableRects(dst, device);
    if (rects.empty()) return TRUE;
    RECT box = rects[0];
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    RECT logical;
    QuarterTurn back = t.inverse();
    if (!back.mapRect(box.left, box.top, box.right, box.bottom, logical)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool area = dst.stretchMode == HALFTONE;
    Scratch& s = scratch();
    buildAxis(s.across, logical.left - std::int64_t(x), logical.right - std::int64_t(x), width,
              sourceWidth, sourceX, from.width, area);
    buildAxis(s.down, logical.top - std::int64_t(y), logical.bottom - std::int64_t(y), height,
              sourceHeight, sourceY, from.height, area);
    RECT read{LONG(std::max(0, sourceX)), LONG(std::max(0, sourceY)),
              LONG(std::min<std::int64_t>(from.width, std::int64_t(sourceX) + sourceWidth)),
              LONG(std::min<std::int64_t>(from.height, std::int64_t(sourceY) + sourceHeight))};
    if (read.left >= read.right || read.top >= read.bottom) return TRUE;
    BlitSource source(from, read, to.bits == from.bits);
    RawConverter convert(from.format, to.format);
    bool straight = t.m11 == 1 && t.m22 == 1;
    bool whole = read.left == sourceX && read.top == sourceY && read.right - read.left == sourceWidth &&
                 read.bottom - read.top == sourceHeight;
    if (area && straight && whole && sourceWidth == 2 * std::int64_t(width) &&
        sourceHeight == 2 * std::int64_t(height) && from.format.plain && to.format.plain) {
        // Destination pixel (X, Y) averages the block at source + 2 (X - x - dx, Y - y - dy).
        for (const RECT& r : rects) {
            halve(to, r, sourceX - 2 * (std::int64_t(x) + t.dx), sourceY - 2 * (std::int64_t(y) + t.dy), source,
                  s.sourceRow, s.out);
        }
        return TRUE;
    }

    for (const RECT& r : rects) {
        RECT p;
        back.mapRect(r.left, r.top, r.right, r.bottom, p);
        std::int64_t i0 = p.left - std::int64_t(x);
        std::int64_t i1 = p.right - std::int64_t(x);
        std::size_t n = std::size_t(i1 - i0);
        // The source columns this rectangle reads.
        int kLow = from.width;
        int kHigh = 0;
        for (std::int64_t i = i0; i < i1; ++i) {
            std::size_t c = s.across.count(i);
            if (c == 0) continue;
            kLow = std::min(kLow, s.across.of(i)[0].source);
            kHigh = std::max(kHigh, s.across.of(i)[c - 1].source + 1);
        }
        if (kLow >= kHigh) continue;
        std::int64_t j0 = p.top - std::int64_t(y);
        std::int64_t j1 = p.bottom - std::int64_t(y);
        s.sourceRow.resize(std::size_t(kHigh - kLow));
        s.out.resize(n);
        std::size_t capacity = 1;
        if (area) {
            for (std::int64_t j = j0; j < j1; ++j) capacity = std::max(capacity, s.down.count(j));
            s.ring.resize(capacity * 3 * n);
            s.ringRow.assign(capacity, -1);
            s.sums.resize(3 * n);
        }
        for (std::int64_t j = j0; j < j1; ++j) {
            std::size_t rows = s.down.count(j);
            if (rows == 0) continue;
            const Tap* downTaps = s.down.of(j);
            if (area) {
                std::fill(s.sums.begin(), s.sums.end(), 0);
                for (std::size_t k = 0; k < rows; ++k) {
                    int sourceRow = downTaps[k].source;
                    std::size_t slot = std::size_t(sourceRow) % capacity;
                    std::uint32_t* h = s.ring.data() + slot * 3 * n;
                    if (s.ringRow[slot] != sourceRow) {
                        source.readRow(kLow, sourceRow, kHigh - kLow, s.sourceRow.data());
                        for (std::uint32_t& v : s.sourceRow) v = convert.colour(v);
                        horizontalSums(s.across, i0, i1, s.sourceRow.data(), kLow, h);
                        s.ringRow[slot] = sourceRow;
                    }
                    std::uint64_t weight = downTaps[k].weight;
                    for (std::size_t q = 0; q < 3 * n; ++q) s.sums[q] += h[q] * weight;
                }
                constexpr std::uint64_t half = std::uint64_t(1) << 31;
                for (std::size_t at = 0; at < n; ++at) {
                    const std::uint64_t* sum = &s.sums[3 * at];
                    Colour c = colourOf(unsigned((sum[0] + half) >> 32), unsigned((sum[1] + half) >> 32),
                                        unsigned((sum[2] + half) >> 32));
                    s.out[at] = convert.toRaw(c);
                }
            } else {
                source.readRow(kLow, downTaps[0].source, kHigh - kLow, s.sourceRow.data());
                for (std::int64_t i = i0; i < i1; ++i) {
                    if (s.across.count(i) == 0) continue;
                    std::uint32_t v = s.sourceRow[std::size_t(s.across.of(i)[0].source - kLow)];
                    s.out[std::size_t(i - i0)] = convert.identity() ? v : convert(v);
                }
            }
            // Into the device pixels of logical row j, leaving those with no source.
            std::int64_t at = 0;
            while (at < std::int64_t(n)) {
                if (s.across.count(i0 + at) == 0) {
                    ++at;
                    continue;
                }
                std::int64_t runEnd = at + 1;
                if (straight) {
                    while (runEnd < std::int64_t(n) && s.across.count(i0 + runEnd) != 0) ++runEnd;
                }
                std::int64_t dx, dy;
                t.mapPixel(x + i0 + at, y + j, dx, dy);
                writeRaw(to, int(dx), int(dy), int(runEnd - at), s.out.data() + at);
                at = runEnd;
            }
        }
    }
    return TRUE;
}

}  // namespace

extern "C" BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source,
                           int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    LayerLock lock(layerMutex());
    DeviceContext* dst = lookup<DeviceContext>(destination);
    DeviceContext* src = lookup<DeviceContext>(source);
    if (!checkBlit(dst, src, rop)) return FALSE;
    // Negative extents (mirroring) are not offered.
    if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return TRUE;
    if (width == sourceWidth && height == sourceHeight) {
        return copyPixels(*dst, x, y, width, height, *src, sourceX, sourceY);
    }
    return stretchPixels(*dst, x, y, width, height, *src, sourceX, sourceY, sourceWidth, sourceHeight);
}
