/*
 * Works out where a DC may be drawn on by cutting the surface bounds with the system clip and the
 * DC's own clip. drawableRects also cuts to the area of one drawing call and returns a view of
 * thread-local storage, which the next call on the same thread overwrites.
 */
#include "draw_target.h"

#include <algorithm>

#include "display.h"

namespace pxgdi {
namespace {

thread_local Region t_work;
thread_local RECT t_single;

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Rectangles that do not meet intersect to crossed edges: columns 0 to 10 and 20 to 30 give left
// 20 and right 10.
bool emptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

std::span<const RECT> drawableRects(const DeviceContext& dc, const RECT& area) {
    const Surface* s = dc.surface();
    if (s == nullptr) return {};
    RECT bounds = intersect(RECT{0, 0, s->width, s->height}, area);
    if (emptyRect(bounds)) return {};
    if (!dc.hasClip && !dc.hasSystemClip) {
        t_single = bounds;
        return std::span<const RECT>(&t_single, 1);
    }
    t_work.setRect(bounds);
    if (dc.hasSystemClip) Region::combine(t_work, t_work, dc.systemClip, Region::Op::And);
    if (dc.hasClip) Region::combine(t_work, t_work, dc.clip, Region::Op::And);
    return std::span<const RECT>(t_work.rects());
}

void effectiveClip(const DeviceContext& dc, Region& out) {
    const Surface* s = dc.surface();
    if (s != nullptr) {
        out.setRect(RECT{0, 0, s->width, s->height});
    } else if (dc.type == DeviceContext::Type::Display) {
        out.setRect(RECT{0, 0, kDisplayWidth, kDisplayHeight});
    } else {
        out.clear();
    }
    if (dc.hasSystemClip) Region::combine(out, out, dc.systemClip, Region::Op::And);
    if (dc.hasClip) Region::combine(out, out, dc.clip, Region::Op::And);
}

}  // namespace pxgdi
