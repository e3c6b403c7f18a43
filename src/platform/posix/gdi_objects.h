// The objects behind the handles of the graphics layer, and the one lock that
// every call of the layer holds while it touches them. Draws (blits, fills)
// hold it only while they read their DCs and let go before the pixels, so
// that screens on their own threads paint at the same time.
//
// Every object ever made stays registered under its handle, so that a handle
// is checked (known, of the right kind, alive) before it is used. Deleted
// objects go to a free list of their kind and are reused: creating and
// deleting regions and device contexts allocates nothing in the steady state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "../host/host_graphics.h"
#include "memory_failure.h"
#include "quarter_turn.h"
#include "region.h"
#include "surface.h"
#include "win32_gdi.h"
#include "win32_user.h"

namespace pxgdi {

std::mutex& layerMutex();
using LayerLock = std::unique_lock<std::mutex>;

enum class Kind : std::uint8_t { Bitmap, Palette, Region, DeviceContext, Window, Cursor };

struct DeviceContext;

struct Bitmap final : HBITMAP__ {
    static constexpr Kind kKind = Kind::Bitmap;
    using Handle = HBITMAP__;
    using Root = HGDIOBJ__;

    bool live = false;
    bool stock = false;
    bool dibSection = false;
    Surface surface;
    PixelMemory memory;
    DeviceContext* selectedIn = nullptr;

    void reset();
};

struct Palette final : HPALETTE__ {
    static constexpr Kind kKind = Kind::Palette;
    using Handle = HPALETTE__;
    using Root = HGDIOBJ__;

    bool live = false;
    bool stock = false;
    std::vector<PALETTEENTRY> entries;
    int selections = 0;

    void reset();
};

struct RegionObject final : HRGN__ {
    static constexpr Kind kKind = Kind::Region;
    using Handle = HRGN__;
    using Root = HGDIOBJ__;

    bool live = false;
    Region region;

    void reset();
};

struct Window;

struct DeviceContext final : HDC__ {
    static constexpr Kind kKind = Kind::DeviceContext;
    using Handle = HDC__;
    using Root = HDC__;

    enum class Type { Memory, Window, Paint, Display };

    bool live = false;
    Type type = Type::Memory;
    Bitmap* bitmap = nullptr;  // memory DCs: the selected bitmap
    Window* window = nullptr;  // window and paint DCs; null once the window is gone
    Palette* palette = nullptr;
    bool paletteBackground = false;
    bool hasClip = false;
    Region clip;  // device coordinates
    bool hasSystemClip = false;
    Region systemClip;  // paint DCs: the region being painted
    COLORREF background = RGB(255, 255, 255);
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    int graphicsMode = GM_COMPATIBLE;
    QuarterTurn transform;

    // The pixels it draws on; null for the display and for a destroyed window.
    const Surface* surface() const;
    // The owner of those pixels, beside surface().
    const PixelMemory* memory() const;
    void reset();
};

struct Timer;

struct Window final : HWND__ {
    static constexpr Kind kKind = Kind::Window;
    using Handle = HWND__;
    using Root = HWND__;

    bool live = false;
    Surface surface;
    PixelMemory memory;
    Region invalid;
    bool erase = false;
    pxhost::PaintHandler paintHandler;
    // The thread that made it: only its message loop paints it and runs its timers.
    std::thread::id thread;

    void reset();
};

struct Cursor final : HICON__ {
    static constexpr Kind kKind = Kind::Cursor;
    using Handle = HICON__;
    using Root = HICON__;

    bool live = false;
    pxhost::CursorShape shape;

    void reset();
};

// False when the table cannot grow.
[[nodiscard]] bool registerObject(const void* key, Kind kind);
bool registeredAs(const void* key, Kind kind);
template <class T>
const void* keyOf(const T* object) {
    return static_cast<const typename T::Root*>(static_cast<const typename T::Handle*>(object));
}

// The lists live as long as the process (never destroyed at exit), so that
// nothing is freed under a late caller and every object stays reachable.
template <class T>
struct FreeListOf {};
template <class T>
std::vector<T*>& freeList() {
    return lasting<std::vector<T*>, FreeListOf<T>>();
}
// Every object of a kind ever made, live or free.
template <class T>
std::vector<T*>& allObjects() {
    return lasting<std::vector<T*>>();
}

// A fresh object of its kind, live, from the free list when it has one; null,
// with ERROR_NOT_ENOUGH_MEMORY, when memory is short.
template <class T>
T* allocate() {
    std::vector<T*>& list = freeList<T>();
    if (list.empty()) {
        std::vector<T*>& all = allObjects<T>();
        // The free list has room for every object, so that release never
        // allocates. Both grow by doubling: by one object they copied the
        // whole table for every new object.
        T* object = nullptr;
        if (!grown([&] {
                if (all.size() == all.capacity()) all.reserve(std::max<std::size_t>(16, 2 * all.capacity()));
                list.reserve(all.capacity());
            }) ||
            (object = new (std::nothrow) T()) == nullptr || !registerObject(keyOf(object), T::kKind)) {
            delete object;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        all.push_back(object);
        list.push_back(object);
    }
    T* object = list.back();
    list.pop_back();
    object->live = true;
    return object;
}

template <class T>
void release(T* object) {
    object->reset();
    object->live = false;
    freeList<T>().push_back(object);
}

// The live object behind a handle, or null.
template <class T>
T* lookup(typename T::Root* handle) {
    if (handle == nullptr || !registeredAs(handle, T::kKind)) return nullptr;
    auto* object = static_cast<T*>(static_cast<typename T::Handle*>(handle));
    return object->live ? object : nullptr;
}
template <class T>
T* lookup(typename T::Handle* handle)
    requires(!std::is_same_v<typename T::Handle, typename T::Root>)
{
    return lookup<T>(static_cast<typename T::Root*>(handle));
}

// What kind a GDI object handle is, when it is a live object.
bool kindOf(HGDIOBJ handle, Kind& kind);

// Stock objects: never deleted, selectable anywhere.
Palette* defaultPalette();
Bitmap* stockBitmap();

// Lets go of a DC's selections (bitmap, palette) before it is released.
void dropSelections(DeviceContext* dc);

// SelectClipRgn on a checked DC: a copy of the region, or none.
int selectClipRegion(DeviceContext* dc, const Region* region);

// SetLastError for a failure of the calling thread.
void fail(DWORD code);

// lookup, failing with ERROR_INVALID_HANDLE when there is no such live object.
template <class T, class Handle>
T* checkedLookup(Handle* handle) {
    T* object = lookup<T>(handle);
    if (object == nullptr) fail(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace pxgdi
