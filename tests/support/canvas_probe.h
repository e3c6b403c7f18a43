// The suites' look inside a canvas, whose state is private: the surface's and
// the rotation's DCs, the mapping, window, lock, origin, dirty region and the
// flush throttle's area.
#pragma once

#include "pixora/Canvas.h"

struct CanvasProbe {
    template <class C> static auto& rotate(C& canvas) { return canvas.m_rotate; }
    template <class C> static auto& coord(C& canvas) { return canvas.m_coord; }
    template <class C> static auto& window(C& canvas) { return canvas.m_hWnd; }
    template <class C> static auto& lock(C& canvas) { return canvas.m_lock; }
    template <class C> static auto& bmi(C& canvas) { return canvas.m_bmi; }
    template <class C> static auto& rotDC(C& canvas) { return canvas.RotDC; }
    template <class C> static auto& bmpDC(C& canvas) { return canvas.m_BmpDC; }
    template <class C> static auto& origin(C& canvas) { return canvas.m_origin; }
    template <class C> static auto& dirty(C& canvas) { return canvas.m_dirty; }
    template <class C> static auto& flushArea(C& canvas) { return canvas.m_flushArea; }
};
