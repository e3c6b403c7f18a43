#include "gdi_objects.h"

#include <cstring>
#include <unordered_map>

#include "colour_tables.h"
#include "win32_kernel.h"

namespace pxgdi {
namespace {

std::unordered_map<const void*, Kind>& registry() {
    return lasting<std::unordered_map<const void*, Kind>>();
}

template <class T>
int countLive() {
    int n = 0;
    for (const T* object : allObjects<T>()) n += object->live ? 1 : 0;
    return n;
}

}  // namespace

std::mutex& layerMutex() {
    return lasting<std::mutex>();
}

bool registerObject(const void* key, Kind kind) {
    return grown([&] { registry().emplace(key, kind); });
}

bool registeredAs(const void* key, Kind kind) {
    auto it = registry().find(key);
    return it != registry().end() && it->second == kind;
}

bool kindOf(HGDIOBJ handle, Kind& kind) {
    auto it = registry().find(static_cast<const void*>(handle));
    if (handle == nullptr || it == registry().end()) return false;
    kind = it->second;
    switch (kind) {
    case Kind::Bitmap: return lookup<Bitmap>(handle) != nullptr;
    case Kind::Palette: return lookup<Palette>(handle) != nullptr;
    case Kind::Region: return lookup<RegionObject>(handle) != nullptr;
    default: return false;
    }
}

void fail(DWORD code) { SetLastError(code); }

void Bitmap::reset() {
    dibSection = false;
    surface = Surface{};
    memory.reset();
    selectedIn = nullptr;
}

void Palette::reset() {
    entries.clear();
    selections = 0;
}

void RegionObject::reset() { region.clear(); }

void DeviceContext::reset() {
    type = Type::Memory;
    bitmap = nullptr;
    window = nullptr;
    palette = defaultPalette();
    paletteBackground = false;
    hasClip = false;
    clip.clear();
    hasSystemClip = false;
    systemClip.clear();
    background = RGB(255, 255, 255);
    stretchMode = BLACKONWHITE;
    brushOrigin = POINT{0, 0};
    graphicsMode = GM_COMPATIBLE;
    transform = QuarterTurn{};
}

const Surface* DeviceContext::surface() const {
    switch (type) {
    case Type::Memory: return bitmap != nullptr ? &bitmap->surface : nullptr;
    case Type::Window:
    case Type::Paint: return window != nullptr ? &window->surface : nullptr;
    case Type::Display: return nullptr;
    }
    return nullptr;
}

const PixelMemory* DeviceContext::memory() const {
    switch (type) {
    case Type::Memory: return bitmap != nullptr ? &bitmap->memory : nullptr;
    case Type::Window:
    case Type::Paint: return window != nullptr ? &window->memory : nullptr;
    case Type::Display: return nullptr;
    }
    return nullptr;
}

void Window::reset() {
    surface = Surface{};
    memory.reset();
    invalid.clear();
    erase = false;
    paintHandler = nullptr;
    thread = {};
}

void Cursor::reset() { shape = pxhost::CursorShape{}; }

Palette* defaultPalette() {
    static Palette* palette = [] {
        Palette* p = allocate<Palette>();
        p->stock = true;
        for (int i = 0; i < kStaticColours; ++i) p->entries.push_back(entryOf(staticColour(i)));
        return p;
    }();
    return palette;
}

Bitmap* stockBitmap() {
    static Bitmap* bitmap = [] {
        Bitmap* b = allocate<Bitmap>();
        b->stock = true;
        const Colour mono[2] = {0x000000, 0xFFFFFF};
        allocateSurface(b->surface, b->memory, 1, 1, true, indexedFormat(1, mono, 2));
        return b;
    }();
    return bitmap;
}

namespace {

// Made as the layer loads, as the system makes its stock objects before any
// program runs: no later call fails for want of them.
[[maybe_unused]] const bool s_stockObjectsMade = (defaultPalette(), stockBitmap(), true);

}  // namespace

void dropSelections(DeviceContext* dc) {
    if (dc->bitmap != nullptr && !dc->bitmap->stock) dc->bitmap->selectedIn = nullptr;
    dc->bitmap = nullptr;
    if (dc->palette != nullptr && !dc->palette->stock) --dc->palette->selections;
    dc->palette = nullptr;
}

}  // namespace pxgdi

using namespace pxgdi;

extern "C" {

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    Kind kind;
    if (dc == nullptr || !kindOf(object, kind)) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (kind == Kind::Region) {
        int result = selectClipRegion(dc, &lookup<RegionObject>(object)->region);
        return result == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(result));
    }
    // Palettes are selected with SelectPalette only.
    if (kind != Kind::Bitmap || dc->type != DeviceContext::Type::Memory) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bitmap* bitmap = lookup<Bitmap>(object);
    Bitmap* previous = dc->bitmap;
    if (bitmap == previous) return previous;
    if (!bitmap->stock && bitmap->selectedIn != nullptr) {
        fail(ERROR_INVALID_PARAMETER);  // a bitmap is in one DC at a time
        return nullptr;
    }
    if (previous != nullptr && !previous->stock) previous->selectedIn = nullptr;
    dc->bitmap = bitmap;
    if (!bitmap->stock) bitmap->selectedIn = dc;
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    LayerLock lock(layerMutex());
    DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (dc == nullptr) return nullptr;
    if (type == OBJ_BITMAP) return dc->bitmap;
    if (type == OBJ_PAL) return dc->palette;
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    LayerLock lock(layerMutex());
    Kind kind;
    if (!kindOf(object, kind)) {
        fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (kind) {
    case Kind::Bitmap: {
        Bitmap* bitmap = lookup<Bitmap>(object);
        if (bitmap->stock) return TRUE;
        if (bitmap->selectedIn != nullptr) return FALSE;
        release(bitmap);
        return TRUE;
    }
    case Kind::Palette: {
        Palette* palette = lookup<Palette>(object);
        if (palette->stock) return TRUE;
        if (palette->selections > 0) return FALSE;
        release(palette);
        return TRUE;
    }
    case Kind::Region: release(lookup<RegionObject>(object)); return TRUE;
    default: return FALSE;
    }
}

HGDIOBJ GetStockObject(int which) {
    LayerLock lock(layerMutex());
    return which == DEFAULT_PALETTE ? defaultPalette() : nullptr;
}

DWORD GetObjectType(HGDIOBJ object) {
    LayerLock lock(layerMutex());
    Kind kind;
    if (!kindOf(object, kind)) return 0;
    switch (kind) {
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Region: return OBJ_REGION;
    default: return 0;
    }
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    LayerLock lock(layerMutex());
    Kind kind;
    if (!kindOf(object, kind)) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (kind == Kind::Palette) {
        if (out == nullptr) return int(sizeof(WORD));
        if (size < int(sizeof(WORD))) return 0;
        WORD count = WORD(lookup<Palette>(object)->entries.size());
        std::memcpy(out, &count, sizeof count);
        return int(sizeof(WORD));
    }
    if (kind != Kind::Bitmap) return 0;
    const Bitmap* bitmap = lookup<Bitmap>(object);
    const Surface& s = bitmap->surface;
    int full = bitmap->dibSection ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (out == nullptr) return full;
    if (size < int(sizeof(BITMAP))) return 0;
    DIBSECTION d{};
    d.dsBm.bmWidth = s.width;
    d.dsBm.bmHeight = s.height;
    d.dsBm.bmWidthBytes = LONG(s.stride);
    d.dsBm.bmPlanes = 1;
    d.dsBm.bmBitsPixel = WORD(s.format.bitsPerPixel);
    if (bitmap->dibSection) d.dsBm.bmBits = s.bits;
    if (!bitmap->dibSection || size < int(sizeof(DIBSECTION))) {
        std::memcpy(out, &d.dsBm, sizeof(BITMAP));
        return int(sizeof(BITMAP));
    }
    d.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    d.dsBmih.biWidth = s.width;
    d.dsBmih.biHeight = s.topDown ? -s.height : s.height;
    d.dsBmih.biPlanes = 1;
    d.dsBmih.biBitCount = WORD(s.format.bitsPerPixel);
    d.dsBmih.biCompression = s.format.bitfields ? BI_BITFIELDS : BI_RGB;
    d.dsBmih.biSizeImage = DWORD(s.stride * s.height);
    d.dsBmih.biClrUsed = DWORD(s.format.tableSize);
    if (s.format.bitfields) {
        for (int i = 0; i < 3; ++i) d.dsBitfields[i] = s.format.masks[i];
    }
    std::memcpy(out, &d, sizeof d);
    return int(sizeof d);
}

BOOL GdiFlush() { return TRUE; }

}  // extern "C"

pxhost::LiveObjects pxhost::liveObjects() {
    LayerLock lock(layerMutex());
    // The stock palette and bitmap are always there and not counted.
    defaultPalette();
    stockBitmap();
    return LiveObjects{countLive<DeviceContext>(), countLive<Bitmap>() - 1,
                       countLive<Palette>() - 1, countLive<RegionObject>(), countLive<Cursor>()};
}
