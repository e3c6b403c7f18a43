// Windows of the host: backing surface, DCs, invalid region, paint cycle.
#include "gdi_objects.h"
#include "timers.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

RECT clientRect(const Window& w) { return RECT{0, 0, w.surface.width, w.surface.height}; }

DeviceContext* newWindowDc(Window* window, DeviceContext::Type type) {
    DeviceContext* dc = allocate<DeviceContext>();
    if (dc == nullptr) return nullptr;
    dc->reset();
    dc->type = type;
    dc->window = window;
    return dc;
}

// Adds (or takes away) an area given in client coordinates; null: the whole client.
void changeInvalid(Window& w, const Region* area, Region::Op op) {
    thread_local Region clipped;
    if (area != nullptr) {
        clipped = *area;
        clipped.clipTo(clientRect(w));
    } else {
        clipped.setRect(clientRect(w));
    }
    Region::combine(w.invalid, w.invalid, clipped, op);
}

Region* rectArea(const RECT* rect) {
    thread_local Region area;
    if (rect == nullptr) return nullptr;
    area.setRect(*rect);
    return &area;
}

}  // namespace

HWND pxhost::createWindow(int width, int height) {
    LayerLock lock(layerMutex());
    Window* w = allocate<Window>();
    if (w == nullptr) return nullptr;
    PixelFormat format = packedFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, false);
    if (width <= 0 || height <= 0 || !allocateSurface(w->surface, w->memory, width, height, true, format)) {
        release(w);
        return nullptr;
    }
    w->thread = std::this_thread::get_id();
    return w;
}

void pxhost::destroyWindow(HWND hwnd) {
    LayerLock lock(layerMutex());
    Window* w = lookup<Window>(hwnd);
    if (w == nullptr) return;
    for (DeviceContext* dc : allObjects<DeviceContext>()) {
        if (dc->live && dc->window == w) dc->window = nullptr;
    }
    dropWindowTimers(hwnd);
    release(w);
}

void pxhost::setPaintHandler(HWND hwnd, PaintHandler handler) {
    LayerLock lock(layerMutex());
    if (Window* w = lookup<Window>(hwnd)) w->paintHandler = std::move(handler);
}

pxhost::WindowPixels pxhost::windowPixels(HWND hwnd) {
    LayerLock lock(layerMutex());
    const Window* w = lookup<Window>(hwnd);
    if (w == nullptr) return WindowPixels{nullptr, 0, 0, 0};
    return WindowPixels{w->surface.bits, w->surface.width, w->surface.height, int(w->surface.stride)};
}

std::vector<RECT> pxhost::invalidRects(HWND hwnd) {
    LayerLock lock(layerMutex());
    const Window* w = lookup<Window>(hwnd);
    return w != nullptr ? w->invalid.rects() : std::vector<RECT>{};
}

extern "C" {

HDC GetDC(HWND hwnd) {
    LayerLock lock(layerMutex());
    if (hwnd == nullptr) return newWindowDc(nullptr, DeviceContext::Type::Display);
    Window* w = checkedLookup<Window>(hwnd);
    return w != nullptr ? newWindowDc(w, DeviceContext::Type::Window) : nullptr;
}

int ReleaseDC(HWND /*hwnd*/, HDC hdc) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (dc == nullptr ||
        (dc->type != DeviceContext::Type::Window && dc->type != DeviceContext::Type::Display)) {
        return 0;
    }
    dropSelections(dc);
    release(dc);
    return 1;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    LayerLock lock(layerMutex());
    const Window* w = checkedLookup<Window>(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = clientRect(*w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    LayerLock lock(layerMutex());
    return lookup<Window>(hwnd) != nullptr;
}

BOOL InvalidateRgn(HWND hwnd, HRGN hrgn, BOOL erase) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        Window* w = checkedLookup<Window>(hwnd);
        const RegionObject* r = lookup<RegionObject>(hrgn);
        if (w == nullptr || (hrgn != nullptr && r == nullptr)) return FALSE;
        changeInvalid(*w, r != nullptr ? &r->region : nullptr, Region::Op::Or);
        if (erase) w->erase = true;
        return TRUE;
    });
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        Window* w = checkedLookup<Window>(hwnd);
        if (w == nullptr) return FALSE;
        changeInvalid(*w, rectArea(rect), Region::Op::Or);
        if (erase) w->erase = true;
        return TRUE;
    });
}

BOOL ValidateRgn(HWND hwnd, HRGN hrgn) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        Window* w = checkedLookup<Window>(hwnd);
        const RegionObject* r = lookup<RegionObject>(hrgn);
        if (w == nullptr || (hrgn != nullptr && r == nullptr)) return FALSE;
        changeInvalid(*w, r != nullptr ? &r->region : nullptr, Region::Op::Diff);
        return TRUE;
    });
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return orOutOfMemory<BOOL>(FALSE, [&]() -> BOOL {
        LayerLock lock(layerMutex());
        Window* w = checkedLookup<Window>(hwnd);
        if (w == nullptr) return FALSE;
        changeInvalid(*w, rectArea(rect), Region::Op::Diff);
        return TRUE;
    });
}

int GetUpdateRgn(HWND hwnd, HRGN hrgn, BOOL /*erase*/) {
    return orOutOfMemory<int>(ERROR, [&]() -> int {
        LayerLock lock(layerMutex());
        const Window* w = checkedLookup<Window>(hwnd);
        RegionObject* r = lookup<RegionObject>(hrgn);
        if (w == nullptr || r == nullptr) return ERROR;
        r->region = w->invalid;
        return r->region.kind();
    });
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL /*erase*/) {
    LayerLock lock(layerMutex());
    const Window* w = checkedLookup<Window>(hwnd);
    if (w == nullptr) return FALSE;
    if (rect != nullptr) *rect = w->invalid.box();
    return !w->invalid.empty();
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    LayerLock lock(layerMutex());
    Window* w = checkedLookup<Window>(hwnd);
    if (w == nullptr || paint == nullptr) return nullptr;
    DeviceContext* dc = newWindowDc(w, DeviceContext::Type::Paint);
    if (dc == nullptr) return nullptr;
    if (!grown([&] { dc->systemClip = w->invalid; })) {
        release(dc);
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    dc->hasSystemClip = true;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->fErase = w->erase ? TRUE : FALSE;
    paint->rcPaint = w->invalid.box();
    w->invalid.clear();
    w->erase = false;
    return dc;
}

BOOL EndPaint(HWND /*hwnd*/, const PAINTSTRUCT* paint) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = paint != nullptr ? lookup<DeviceContext>(paint->hdc) : nullptr;
    if (dc == nullptr || dc->type != DeviceContext::Type::Paint) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dropSelections(dc);
    release(dc);
    return TRUE;
}

}  // extern "C"
