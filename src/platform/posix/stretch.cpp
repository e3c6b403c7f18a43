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
    std::vector<std::uint64_t> sums;  // three per destination pixel
    std::vector<std::uint32_t> out;   // raw destination values
    std::vector<bool> written;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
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
        s.sourceRow.resize(std::size_t(kHigh - kLow));
        s.out.resize(n);
        s.written.assign(n, false);
        s.sums.resize(3 * n);
        for (std::int64_t j = p.top - std::int64_t(y); j < p.bottom - std::int64_t(y); ++j) {
            std::size_t rows = s.down.count(j);
            if (rows == 0) continue;
            const Tap* downTaps = s.down.of(j);
            if (area) {
                std::fill(s.sums.begin(), s.sums.end(), 0);
                for (std::size_t k = 0; k < rows; ++k) {
                    source.readRow(kLow, downTaps[k].source, kHigh - kLow, s.sourceRow.data());
                    for (std::uint32_t& v : s.sourceRow) v = convert.colour(v);
                    for (std::int64_t i = i0; i < i1; ++i) {
                        std::size_t c = s.across.count(i);
                        const Tap* across = s.across.of(i);
                        std::uint64_t red = 0, green = 0, blue = 0;
                        for (std::size_t q = 0; q < c; ++q) {
                            Colour v = s.sourceRow[std::size_t(across[q].source - kLow)];
                            red += std::uint64_t(redOf(v)) * across[q].weight;
                            green += std::uint64_t(greenOf(v)) * across[q].weight;
                            blue += std::uint64_t(blueOf(v)) * across[q].weight;
                        }
                        std::uint64_t* sum = &s.sums[3 * std::size_t(i - i0)];
                        sum[0] += red * downTaps[k].weight;
                        sum[1] += green * downTaps[k].weight;
                        sum[2] += blue * downTaps[k].weight;
                    }
                }
                for (std::int64_t i = i0; i < i1; ++i) {
                    std::size_t at = std::size_t(i - i0);
                    s.written[at] = s.across.count(i) != 0;
                    if (!s.written[at]) continue;
                    const std::uint64_t* sum = &s.sums[3 * at];
                    constexpr std::uint64_t half = std::uint64_t(1) << 31;
                    Colour c = colourOf(unsigned((sum[0] + half) >> 32), unsigned((sum[1] + half) >> 32),
                                        unsigned((sum[2] + half) >> 32));
                    s.out[at] = convert.toRaw(c);
                }
            } else {
                source.readRow(kLow, downTaps[0].source, kHigh - kLow, s.sourceRow.data());
                for (std::int64_t i = i0; i < i1; ++i) {
                    std::size_t at = std::size_t(i - i0);
                    s.written[at] = s.across.count(i) != 0;
                    if (!s.written[at]) continue;
                    std::uint32_t v = s.sourceRow[std::size_t(s.across.of(i)[0].source - kLow)];
                    s.out[at] = convert.identity() ? v : convert(v);
                }
            }
            // Into the device pixels of logical row j.
            std::int64_t at = 0;
            while (at < std::int64_t(n)) {
                if (!s.written[std::size_t(at)]) {
                    ++at;
                    continue;
                }
                std::int64_t runEnd = at + 1;
                if (straight) {
                    while (runEnd < std::int64_t(n) && s.written[std::size_t(runEnd)]) ++runEnd;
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
