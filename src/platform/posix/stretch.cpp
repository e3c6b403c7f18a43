// StretchBlt: the clip mapping here, the paths by stretch mode in
// halftone.cpp (HALFTONE) and stretch_sample.cpp (the others). Parts of a
// destination pixel's source outside the source surface do not count; a
// destination pixel with no source pixel at all is left as it is. No
// dithering: the brush origin is kept but not used.
#include <algorithm>

#include "blit.h"
#include "draw_target.h"
#include "stretch_job.h"
#include "win32_kernel.h"

namespace pxgdi {
namespace {

struct Axes {
    Axis across;
    Axis down;
};

Axes& axesScratch() {
    thread_local Axes a;
    return a;
}

Sampling samplingOf(int mode, Sampling steps) {
    switch (mode) {
    case HALFTONE: return Sampling::Area;
    case BLACKONWHITE:
    case WHITEONBLACK: return Sampling::Groups;
    default: return steps;
    }
}

// The logical rectangle (relative to the destination's logical origin) that
// covers every device rectangle; false when it leaves 32 bits.
bool logicalCover(const QuarterTurn& t, std::span<const RECT> rects, RECT& logical) {
    RECT box = rects[0];
    for (const RECT& r : rects) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return t.inverse().mapRect(box.left, box.top, box.right, box.bottom, logical);
}

// lock holds the layer lock; it is let go before the pixels are drawn.
BOOL stretchPixels(LayerLock& lock, DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                   int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
    const DrawState state(dst, &src);
    const Surface& to = state.to;
    const Surface& from = state.from;
    const QuarterTurn& t = state.transform;
    RECT device;
    if (!t.mapRect(x, y, std::int64_t(x) + width, std::int64_t(y) + height, device)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::span<const RECT> rects = drawableRects(dst, device);
    if (rects.empty()) return TRUE;
    lock.unlock();
    RECT logical;
    if (!logicalCover(t, rects, logical)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT read{LONG(std::max(0, sourceX)), LONG(std::max(0, sourceY)),
                    LONG(std::min<std::int64_t>(from.width, std::int64_t(sourceX) + sourceWidth)),
                    LONG(std::min<std::int64_t>(from.height, std::int64_t(sourceY) + sourceHeight))};
    if (read.left >= read.right || read.top >= read.bottom) return TRUE;
    const BlitSource source(from, read, to.bits == from.bits);
    PixelConverter convert(from.format, to.format);
    const bool straight = t.m11 == 1 && t.m22 == 1;
    const bool whole = read.left == sourceX && read.top == sourceY && read.right - read.left == sourceWidth &&
                       read.bottom - read.top == sourceHeight;
    Axes& axes = axesScratch();
    const StretchJob job{to, t, x, y, rects, axes.across, axes.down, source, convert};
    if (state.stretchMode == HALFTONE && straight && whole && sourceWidth == 2 * std::int64_t(width) &&
        sourceHeight == 2 * std::int64_t(height)) {
        // Destination pixel (X, Y) averages the block at source + 2 (X - x - dx, Y - y - dy); no taps needed.
        stretchHalving(job, sourceX - 2 * (std::int64_t(x) + t.dx), sourceY - 2 * (std::int64_t(y) + t.dy));
        return TRUE;
    }
    buildAxis(axes.across, logical.left - std::int64_t(x), logical.right - std::int64_t(x), width, sourceWidth,
              sourceX, from.width, samplingOf(state.stretchMode, Sampling::StepsAcross));
    buildAxis(axes.down, logical.top - std::int64_t(y), logical.bottom - std::int64_t(y), height, sourceHeight,
              sourceY, from.height, samplingOf(state.stretchMode, Sampling::StepsDown));
    switch (state.stretchMode) {
    case HALFTONE: stretchHalftone(job); break;
    case BLACKONWHITE:
    case WHITEONBLACK: stretchCombined(job, state.stretchMode == BLACKONWHITE); break;
    default: stretchStepped(job); break;
    }
    return TRUE;
}

}  // namespace
}  // namespace pxgdi

using namespace pxgdi;

extern "C" BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source,
                           int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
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
            return copyPixels(lock, *dst, x, y, width, height, *src, sourceX, sourceY);
        }
        return stretchPixels(lock, *dst, x, y, width, height, *src, sourceX, sourceY, sourceWidth, sourceHeight);
    });
}
