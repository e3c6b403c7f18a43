// Graphics modes and world transforms: only quarter turns with whole-pixel
// offsets are accepted, so that blits stay exact pixel copies.
#include <limits>

#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

DeviceContext* checkedDc(HDC hdc) {
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (dc == nullptr) fail(ERROR_INVALID_HANDLE);
    return dc;
}

bool offsetsFit(const QuarterTurn& q) {
    constexpr std::int64_t hi = std::numeric_limits<LONG>::max();
    return q.dx >= -hi && q.dx <= hi && q.dy >= -hi && q.dy <= hi;
}

}  // namespace

extern "C" {

int SetGraphicsMode(HDC hdc, int mode) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedDc(hdc);
    if (dc == nullptr) return 0;
    // Leaving the advanced mode needs the identity transform.
    if ((mode != GM_COMPATIBLE && mode != GM_ADVANCED) ||
        (mode == GM_COMPATIBLE && !dc->transform.identity())) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->graphicsMode;
    dc->graphicsMode = mode;
    return previous;
}

int GetGraphicsMode(HDC hdc) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedDc(hdc);
    return dc != nullptr ? dc->graphicsMode : 0;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* transform) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedDc(hdc);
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
    DeviceContext* dc = checkedDc(hdc);
    if (dc == nullptr || transform == nullptr) return FALSE;
    *transform = dc->transform.toXform();
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* transform, DWORD mode) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedDc(hdc);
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
