// Graphics modes and world transforms: only quarter turns with whole-pixel
// offsets are accepted, so that blits stay exact pixel copies.
#include <limits>

#include "dc_attribute.h"
#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

bool offsetsFit(const QuarterTurn& q) {
    constexpr std::int64_t hi = std::numeric_limits<LONG>::max();
    return q.dx >= -hi && q.dx <= hi && q.dy >= -hi && q.dy <= hi;
}

}  // namespace

extern "C" {

int SetGraphicsMode(HDC hdc, int mode) {
    // Leaving the advanced mode needs the identity transform.
    return exchangeAttribute(hdc, &DeviceContext::graphicsMode, mode, 0, [mode](const DeviceContext& dc) {
        return mode == GM_ADVANCED || (mode == GM_COMPATIBLE && dc.transform.identity());
    });
}

int GetGraphicsMode(HDC hdc) { return attributeOf(hdc, &DeviceContext::graphicsMode, 0); }

BOOL SetWorldTransform(HDC hdc, const XFORM* transform) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return FALSE;
    QuarterTurn q;
    if (dc->graphicsMode != GM_ADVANCED || transform == nullptr || !quarterTurnOf(*transform, q)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->transform = q;
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* transform) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr || transform == nullptr) return FALSE;
    *transform = dc->transform.toXform();
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* transform, DWORD mode) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return FALSE;
    if (dc->graphicsMode != GM_ADVANCED) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (mode == MWT_IDENTITY) {
        dc->transform = QuarterTurn{};
        return TRUE;
    }
    QuarterTurn q;
    if ((mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY) || transform == nullptr ||
        !quarterTurnOf(*transform, q)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Left: the given transform applies first, then the current one.
    QuarterTurn result = mode == MWT_LEFTMULTIPLY ? q.then(dc->transform) : dc->transform.then(q);
    if (!offsetsFit(result)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->transform = result;
    return TRUE;
}

}  // extern "C"
