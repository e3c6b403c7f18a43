// ExtTextOutA: opaque fills of a rectangle in the background colour. The
// layer has no fonts, so a call that brings characters is refused.
#include "blit.h"
#include "draw_target.h"
#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

extern "C" BOOL ExtTextOutA(HDC hdc, int /*x*/, int /*y*/, UINT options, const RECT* rect,
                            LPCSTR /*text*/, UINT count, const INT* /*dx*/) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
        if (dc == nullptr) return FALSE;
        if (count != 0) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if ((options & ETO_OPAQUE) == 0 || rect == nullptr || dc->surface() == nullptr ||
            rect->left >= rect->right || rect->top >= rect->bottom) {
            return TRUE;
        }
        const DrawState state(*dc, nullptr);
        const Surface* s = &state.to;
        RECT device;
        if (!dc->transform.mapRect(rect->left, rect->top, rect->right, rect->bottom, device)) {
            fail(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The high byte of a COLORREF (palette-index forms) is not used.
        std::uint32_t raw = s->format.raw(colourOfRef(dc->background & 0xFFFFFF));
        const std::span<const RECT> rects = drawableRects(*dc, device);
        lock.unlock();
        for (const RECT& r : rects) {
            for (LONG y = r.top; y < r.bottom; ++y) fillRaw(*s, r.left, y, r.right - r.left, raw);
        }
        return TRUE;
    });
}
