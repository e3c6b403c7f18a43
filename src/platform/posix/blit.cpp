#include "blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "blit_source.h"
#include "draw_target.h"
#include "pixel_convert.h"
#include "turned_blit.h"
#include "win32_kernel.h"

namespace pxgdi {
namespace {

std::vector<std::uint32_t>& rowScratch() {
    thread_local std::vector<std::uint32_t> row;
    return row;
}

// Rows of one rectangle moved by a whole-pixel offset within one surface,
// in the order that reads every source row before it is overwritten.
void moveWithin(const Surface& s, const RECT& r, std::int64_t offX, std::int64_t offY) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int bytesPerPixel = s.format.bitsPerPixel / 8;
    const bool upward = offY < 0;  // the source is above: start at the bottom
    const int first = upward ? r.bottom - 1 : r.top;
    const int sx = int(r.left + offX);
    if (bytesPerPixel != 0) {
        // Pointers stepped from row to row: a tile's rows are short, and
        // working out each row's place again cost as much as its memmove.
        const std::ptrdiff_t step = (upward == s.topDown ? -1 : 1) * std::ptrdiff_t(s.stride);
        BYTE* to = s.row(first) + std::size_t(r.left) * std::size_t(bytesPerPixel);
        const BYTE* from = s.row(int(first + offY)) + std::size_t(sx) * std::size_t(bytesPerPixel);
        const std::size_t bytes = std::size_t(width) * std::size_t(bytesPerPixel);
        for (int k = 0; k < height; ++k, to += step, from += step) std::memmove(to, from, bytes);
        return;
    }
    std::vector<std::uint32_t>& row = rowScratch();
    row.resize(std::size_t(width));
    for (int k = 0; k < height; ++k) {
        const int y = upward ? first - k : first + k;
        readRaw(s, sx, int(y + offY), width, row.data());
        writeRaw(s, r.left, y, width, row.data());
    }
}

void copyRows(const Surface& from, const Surface& to, const RECT& r, std::int64_t offX, std::int64_t offY,
              PixelConverter& convert) {
    const int width = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        convert.copyRow(from, int(r.left + offX), int(y + offY), to, r.left, y, width);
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

DrawState::DrawState(const DeviceContext& destination, const DeviceContext* source)
    : to(*destination.surface()),
      from(source != nullptr ? *source->surface() : Surface{}),
      transform(destination.transform),
      stretchMode(destination.stretchMode),
      m_toMemory(*destination.memory()),
      m_fromMemory(source != nullptr ? *source->memory() : PixelMemory{}) {}

BOOL copyPixels(LayerLock& lock, DeviceContext& dst, int x, int y, int width, int height, DeviceContext& src,
                int sourceX, int sourceY) {
    const DrawState state(dst, &src);
    const Surface& to = state.to;
    const Surface& from = state.from;
    // The offsets (i, j) whose source pixel lies inside the source surface.
    std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t(sourceX));
    std::int64_t i1 = std::min<std::int64_t>(width, std::int64_t(from.width) - sourceX);
    std::int64_t j0 = std::max<std::int64_t>(0, -std::int64_t(sourceY));
    std::int64_t j1 = std::min<std::int64_t>(height, std::int64_t(from.height) - sourceY);
    if (i0 >= i1 || j0 >= j1) return TRUE;
    const QuarterTurn& t = state.transform;
    RECT device;
    if (!t.mapRect(x + i0, y + j0, x + i1, y + j1, device)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::span<const RECT> rects = drawableRects(dst, device);
    if (rects.empty()) return TRUE;
    lock.unlock();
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
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        DeviceContext* dst = lookup<DeviceContext>(destination);
        DeviceContext* src = lookup<DeviceContext>(source);
        if (!checkBlit(dst, src, rop)) return FALSE;
        if (width < 0 || height < 0) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (width == 0 || height == 0) return TRUE;
        return copyPixels(lock, *dst, x, y, width, height, *src, sourceX, sourceY);
    });
}
