// Logical palettes and their realisation into the system palette of the
// palette display.
#include "colour_tables.h"
#include "display.h"
#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

constexpr WORD kPaletteVersion = 0x300;
constexpr WORD kMaxPaletteEntries = 1024;

// The system palette entries a foreground palette may take.
constexpr int kFirstFree = 10;
constexpr int kEndFree = 246;

}  // namespace

extern "C" {

HPALETTE CreatePalette(const LOGPALETTE* logical) {
    if (logical == nullptr || logical->palVersion != kPaletteVersion || logical->palNumEntries == 0 ||
        logical->palNumEntries > kMaxPaletteEntries) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LayerLock lock(layerMutex());
    Palette* p = allocate<Palette>();
    if (p == nullptr) return nullptr;
    if (!grown([&] { p->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries); })) {
        release(p);
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return p;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL forceBackground) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    Palette* p = lookup<Palette>(hpal);
    if (dc == nullptr || p == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Palette* previous = dc->palette;
    if (previous != nullptr && !previous->stock) --previous->selections;
    if (!p->stock) ++p->selections;
    dc->palette = p;
    dc->paletteBackground = forceBackground != FALSE;
    return previous;
}

// A foreground palette takes the free system entries in its own order,
// leaving out the colours the static entries already show; a background
// palette maps onto what is there. Returns the entries newly placed.
UINT RealizePalette(HDC hdc) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return GDI_ERROR;
    if (!paletteDisplay() || dc->palette->stock || dc->paletteBackground) return 0;
    Colour* system = systemPalette();
    int next = kFirstFree;
    for (const PALETTEENTRY& e : dc->palette->entries) {
        if (next == kEndFree) break;
        if (e.peFlags & PC_EXPLICIT) continue;
        Colour c = colourOfEntry(e);
        bool shown = false;
        for (int i = 0; i < kStaticColours && !shown; ++i) shown = staticColour(i) == c;
        for (int i = kFirstFree; i < next && !shown; ++i) shown = system[i] == c;
        if (!shown) system[next++] = c;
    }
    return UINT(next - kFirstFree);
}

UINT GetPaletteEntries(HPALETTE hpal, UINT start, UINT count, PALETTEENTRY* entries) {
    LayerLock lock(layerMutex());
    Palette* p = checkedLookup<Palette>(hpal);
    if (p == nullptr) return 0;
    UINT size = UINT(p->entries.size());
    if (entries == nullptr) return size;
    if (start >= size) return 0;
    UINT n = count < size - start ? count : size - start;
    for (UINT i = 0; i < n; ++i) entries[i] = p->entries[start + i];
    return n;
}

}  // extern "C"
