// Cursors and icons: the layer keeps what they were built from, per pixel, so
// that the host can inspect them (pxhost::cursorShape).
#include "gdi_objects.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

constexpr int kMaxCursorSide = 256;

// Runs before any size is computed from the sides, so the loops below see between 1 and 256 pixels
// each way.
bool sideOk(int side) { return side > 0 && side <= kMaxCursorSide; }

// A mask pixel: the bit of a 1-bit bitmap, else whether the pixel is white.
BYTE maskBit(const Surface& s, int x, int y) {
    std::uint32_t raw = readPixel(s, x, y);
    if (s.format.bitsPerPixel == 1) return BYTE(raw);
    return s.format.colour(raw) == 0xFFFFFF ? 1 : 0;
}

// Puts a finished shape into a new cursor object; both callers hold the layer lock. When the copy
// fails, the object is released again, so no handle to a half-filled cursor gets out.
HCURSOR store(const pxhost::CursorShape& shape) {
    Cursor* c = allocate<Cursor>();
    if (c == nullptr) return nullptr;
    if (!grown([&] { c->shape = shape; })) {
        release(c);
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return c;
}

}  // namespace

extern "C" {

// Unpacks the two bit planes into one byte per pixel, 0 or 1, row by row from the top, and hands
// the result to store.
HCURSOR CreateCursor(HINSTANCE /*instance*/, int hotspotX, int hotspotY, int width, int height,
                     const void* andPlane, const void* xorPlane) {
    return orOutOfMemory<HCURSOR>(nullptr, [&]() -> HCURSOR {
        if (!sideOk(width) || !sideOk(height) || andPlane == nullptr || xorPlane == nullptr ||
            hotspotX < 0 || hotspotY < 0) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        pxhost::CursorShape shape;
        shape.icon = false;
        shape.width = width;
        shape.height = height;
        shape.hotspotX = hotspotX;
        shape.hotspotY = hotspotY;
        // Rows of a device-dependent monochrome bitmap: padded to 16 bits.
        int rowBytes = (width + 15) / 16 * 2;
        const BYTE* andBits = static_cast<const BYTE*>(andPlane);
        const BYTE* xorBits = static_cast<const BYTE*>(xorPlane);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte. At width 20 a row takes 4
                // bytes, so pixel (10, 1) is in byte 4 + 1 = 5, at bit 5.
                std::size_t byte = std::size_t(y) * std::size_t(rowBytes) + std::size_t(x / 8);
                int bit = 7 - x % 8;
                shape.andMask.push_back(BYTE((andBits[byte] >> bit) & 1));
                shape.xorMask.push_back(BYTE((xorBits[byte] >> bit) & 1));
            }
        }
        // The lock is needed only from here on: the loops read the caller's planes and fill a
        // local shape.
        LayerLock lock(layerMutex());
        return store(shape);
    });
}

// Reads both bitmaps pixel by pixel into a shape of its own, so the cursor does not refer to them
// afterwards. The lock is held throughout because the bitmaps are layer objects.
HICON CreateIconIndirect(ICONINFO* info) {
    return orOutOfMemory<HICON>(nullptr, [&]() -> HICON {
        LayerLock lock(layerMutex());
        const Bitmap* mask = info != nullptr ? lookup<Bitmap>(info->hbmMask) : nullptr;
        const Bitmap* colour = info != nullptr && info->hbmColor != nullptr ? lookup<Bitmap>(info->hbmColor) : nullptr;
        // A null info also ends here, since it leaves mask null and the test stops before info is
        // read. A null colour handle is allowed, one that does not resolve is not.
        if (mask == nullptr || (info->hbmColor != nullptr && colour == nullptr)) {
            fail(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const Surface& m = mask->surface;
        pxhost::CursorShape shape;
        shape.icon = info->fIcon != FALSE;
        // Without a colour bitmap the mask holds the AND rows over the XOR rows.
        shape.width = colour != nullptr ? colour->surface.width : m.width;
        // A 32 x 64 mask on its own describes a 32 x 32 shape.
        shape.height = colour != nullptr ? colour->surface.height : m.height / 2;
        // The mask may be larger than the shape but not smaller, because the loops read it at
        // every shape pixel, and in both halves when there is no colour bitmap.
        if (!sideOk(shape.width) || !sideOk(shape.height) || m.width < shape.width ||
            m.height < (colour != nullptr ? shape.height : 2 * shape.height)) {
            fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // An icon's hotspot is its centre.
        shape.hotspotX = shape.icon ? shape.width / 2 : int(info->xHotspot);
        shape.hotspotY = shape.icon ? shape.height / 2 : int(info->yHotspot);
        shape.colourBits = colour != nullptr ? colour->surface.format.bitsPerPixel : 0;
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                shape.andMask.push_back(maskBit(m, x, y));
                if (colour != nullptr) {
                    const Surface& c = colour->surface;
                    shape.colours.push_back(refOf(c.format.colour(readPixel(c, x, y))));
                } else {
                    // At height 32, XOR row 0 is mask row 32. Just one of colours and xorMask is
                    // filled, depending on whether there is a colour bitmap.
                    shape.xorMask.push_back(maskBit(m, x, y + shape.height));
                }
            }
        }
        return store(shape);
    });
}

BOOL DestroyCursor(HCURSOR cursor) {
    LayerLock lock(layerMutex());
    Cursor* c = checkedLookup<Cursor>(cursor);
    if (c == nullptr) return FALSE;
    release(c);
    return TRUE;
}

// Icons and cursors are the same kind of object and differ only in the shape's icon flag, so one
// routine frees both.
BOOL DestroyIcon(HICON icon) { return DestroyCursor(icon); }

}  // extern "C"

// The shape is copied out under the lock, so the caller can go on using it after the cursor is
// destroyed.
bool pxhost::cursorShape(HCURSOR cursor, CursorShape* shape) {
    LayerLock lock(layerMutex());
    const Cursor* c = lookup<Cursor>(cursor);
    if (c == nullptr || shape == nullptr) return false;
    *shape = c->shape;
    return true;
}
