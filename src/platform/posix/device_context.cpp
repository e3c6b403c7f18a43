// Memory DCs and the per-DC state: clip region, background colour, stretch
// mode, brush origin.
#include "dc_attribute.h"
#include "draw_target.h"
#include "gdi_objects.h"
#include "win32_kernel.h"

namespace pxgdi {

// Stores a copy of the region as the DC's clip, or removes the clip for null. The result is the
// kind of the effective clip, which can be smaller than the region because the surface bounds and
// the system clip count too. The caller holds the layer lock.
int selectClipRegion(DeviceContext* dc, const Region* region) {
    if (region == nullptr) {
        dc->clip.clear();
    } else if (!grown([&] { dc->clip = *region; })) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR;
    }
    // Set only once the copy has succeeded, so a failed copy does not switch clipping on.
    dc->hasClip = region != nullptr;
    thread_local Region effective;
    if (!grown([&] { effectiveClip(*dc, effective); })) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR;
    }
    return effective.kind();
}

}  // namespace pxgdi

using namespace pxgdi;

extern "C" {

HDC CreateCompatibleDC(HDC reference) {
    LayerLock lock(layerMutex());
    // The reference is only checked; the new DC takes nothing from it, and null is accepted.
    if (reference != nullptr && checkedLookup<DeviceContext>(reference) == nullptr) return nullptr;
    DeviceContext* dc = allocate<DeviceContext>();
    if (dc == nullptr) return nullptr;
    // reset comes first so that it cannot undo the type and bitmap set after it.
    dc->reset();
    dc->type = DeviceContext::Type::Memory;
    // A memory DC starts with the stock bitmap, so code that reads dc->bitmap, such as the colour
    // table calls, finds one before anything is selected.
    dc->bitmap = stockBitmap();
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return FALSE;
    // DCs of windows and of the display go back through ReleaseDC or EndPaint.
    if (dc->type != DeviceContext::Type::Memory) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The selections are dropped while the DC still exists; after release it must not be touched.
    dropSelections(dc);
    release(dc);
    return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN hrgn) {
    return orOutOfMemory<int>(ERROR, [&]() -> int {
        LayerLock lock(layerMutex());
        DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
        if (dc == nullptr) return ERROR;
        const RegionObject* region = nullptr;
        // Null means no clip, so only a handle that is given but does not resolve is an error.
        if (hrgn != nullptr && (region = lookup<RegionObject>(hrgn)) == nullptr) {
            fail(ERROR_INVALID_HANDLE);
            return ERROR;
        }
        return selectClipRegion(dc, region != nullptr ? &region->region : nullptr);
    });
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
    return orOutOfMemory<int>(-1, [&]() -> int {
        LayerLock lock(layerMutex());
        DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
        RegionObject* region = lookup<RegionObject>(hrgn);
        if (dc == nullptr || region == nullptr) {
            fail(ERROR_INVALID_HANDLE);
            return -1;
        }
        // 0 means that the DC has no clip of its own, and the caller's region keeps its old
        // contents.
        if (!dc->hasClip) return 0;
        // Only the clip set by the program is returned, without the system clip or the surface
        // bounds that GetClipBox takes into account.
        region->region = dc->clip;
        return 1;
    });
}

int GetClipBox(HDC hdc, LPRECT box) {
    return orOutOfMemory<int>(ERROR, [&]() -> int {
        LayerLock lock(layerMutex());
        DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
        if (dc == nullptr || box == nullptr) return ERROR;
        thread_local Region effective;
        effectiveClip(*dc, effective);
        const RECT& b = effective.box();
        // Reported in logical coordinates.
        if (effective.empty() || !dc->transform.inverse().mapRect(b.left, b.top, b.right, b.bottom, *box)) {
            *box = RECT{0, 0, 0, 0};
        }
        // The kind describes the region in device coordinates, also when the box could not be
        // mapped back and was zeroed.
        return effective.kind();
    });
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    return exchangeAttribute(hdc, &DeviceContext::background, colour, COLORREF(CLR_INVALID),
                             [](const DeviceContext&) { return true; });
}

COLORREF GetBkColor(HDC hdc) { return attributeOf(hdc, &DeviceContext::background, COLORREF(CLR_INVALID)); }

// The failure value 0 lies below the accepted modes, so a caller can tell it from a previous mode.
int SetStretchBltMode(HDC hdc, int mode) {
    return exchangeAttribute(hdc, &DeviceContext::stretchMode, mode, 0,
                             [mode](const DeviceContext&) { return mode >= BLACKONWHITE && mode <= HALFTONE; });
}

int GetStretchBltMode(HDC hdc) { return attributeOf(hdc, &DeviceContext::stretchMode, 0); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return FALSE;
    // The old origin has to be saved before the next line overwrites it.
    if (previous != nullptr) *previous = dc->brushOrigin;
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT origin) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr || origin == nullptr) return FALSE;
    *origin = dc->brushOrigin;
    return TRUE;
}

}  // extern "C"
