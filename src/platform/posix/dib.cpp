// Bitmaps: DIB sections, display-compatible bitmaps, GetDIBits (format
// queries and copies), DIB colour tables.
#include <cstring>

#include "colour_tables.h"
#include "display.h"
#include "gdi_objects.h"
#include "pixel_convert.h"
#include "win32_kernel.h"

using namespace pxgdi;

namespace {

// Masks are listed red, green, blue. The 555 set is what 16-bit pixels mean when the header brings
// no masks, while 565 is reported when a bitmap of another depth is asked for 16-bit masks.
constexpr std::uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr std::uint32_t k565[3] = {0xF800, 0x07E0, 0x001F};
constexpr std::uint32_t k888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// The basic header, BITMAPV4HEADER and BITMAPV5HEADER. All three begin with the same fields, so
// the code can read each through BITMAPINFOHEADER.
bool headerSizeKnown(DWORD size) { return size == 40 || size == 108 || size == 124; }

bool depthKnown(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Relies on the size stated in the header, so headerSizeKnown has to accept biSize before this is
// called.
const BYTE* colourArea(const BITMAPINFO* info) {
    return reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize;
}
BYTE* colourArea(BITMAPINFO* info) { return reinterpret_cast<BYTE*>(info) + info->bmiHeader.biSize; }

// Bit-field masks sit right after the 40 bytes of the basic header: in the
// colour area for that header, inside the larger headers.
const BYTE* maskArea(const BITMAPINFO* info) {
    return reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER);
}
BYTE* maskArea(BITMAPINFO* info) { return reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER); }

// A parsed header with the sign taken out of the height: height is positive and topDown records
// that biHeight was negative.
struct DibLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    PixelFormat format;
};

// The layout a BITMAPINFO describes; colour tables of DIB_PAL_COLORS index
// the palette (wrapping past its end).
bool parseInfo(const BITMAPINFO* info, UINT usage, const Palette* palette, DibLayout& out) {
    // The palette is read only for DIB_PAL_COLORS, so a caller that passes DIB_RGB_COLORS may
    // leave it null.
    if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bits = h.biBitCount;
    // The smallest 32-bit height is refused because it has no positive counterpart and the
    // negation below would overflow. Other negative heights are valid and mean top-down rows.
    if (!headerSizeKnown(h.biSize) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == std::int32_t(0x80000000) || h.biPlanes != 1 || !depthKnown(bits)) {
        return false;
    }
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.topDown = h.biHeight < 0;
    if (bits <= 8) {
        if (h.biCompression != BI_RGB) return false;
        int size = 1 << bits;
        // A count of 0 or one above the maximum means a full table: at 4 bits, biClrUsed 0 or 20
        // gives 16 entries and 10 gives 10.
        int entries = h.biClrUsed == 0 || h.biClrUsed > DWORD(size) ? size : int(h.biClrUsed);
        Colour table[256] = {};
        const BYTE* area = colourArea(info);
        for (int i = 0; i < entries; ++i) {
            if (usage == DIB_RGB_COLORS) {
                RGBQUAD q;
                // Copied bytewise because the colour area is only a byte address, with no promise
                // of alignment.
                std::memcpy(&q, area + 4 * i, sizeof q);
                table[i] = colourOfQuad(q);
            } else {
                WORD index;
                std::memcpy(&index, area + 2 * i, sizeof index);
                // With a palette of 20 entries, index 25 picks entry 5. The palette must hold at
                // least one entry for the remainder to exist.
                table[i] = colourOfEntry(palette->entries[index % palette->entries.size()]);
            }
        }
        out.format = indexedFormat(bits, table, entries);
        return true;
    }
    if (bits == 24) {
        if (h.biCompression != BI_RGB) return false;
        out.format = rgb24Format();
        return true;
    }
    if (h.biCompression == BI_RGB) {
        // Without masks in the header, 16-bit pixels are 555 and 32-bit pixels are 888. The final
        // false keeps these apart from formats with explicit masks, passed as true below.
        const std::uint32_t* m = bits == 16 ? k555 : k888;
        out.format = packedFormat(bits, m[0], m[1], m[2], false);
        return true;
    }
    if (h.biCompression != BI_BITFIELDS) return false;
    std::uint32_t masks[3];
    // The masks come from the caller, so they are checked against the depth before a format is
    // built from them.
    std::memcpy(masks, maskArea(info), sizeof masks);
    if (!validMasks(bits, masks)) return false;
    out.format = packedFormat(bits, masks[0], masks[1], masks[2], true);
    return true;
}

// Allocates the object and its pixels together, giving the object back when the pixels cannot be
// had. The null result is turned into an error code by the callers.
Bitmap* newBitmap(const DibLayout& layout, bool dibSection) {
    Bitmap* b = allocate<Bitmap>();
    if (b == nullptr) return nullptr;
    if (!allocateSurface(b->surface, b->memory, layout.width, layout.height, layout.topDown,
                         layout.format)) {
        release(b);
        return nullptr;
    }
    b->dibSection = dibSection;
    return b;
}

// A null handle gives the default palette. So would one that does not resolve, which is why
// CreateDIBSection refuses such a handle first.
const Palette* paletteOf(HDC hdc) {
    const DeviceContext* dc = lookup<DeviceContext>(hdc);
    return dc != nullptr ? dc->palette : defaultPalette();
}

// The table a GetDIBits answer reports for an indexed format: the bitmap's
// own when it has that format, else a synthesised one.
void reportedTable(int bits, const Surface& s, Colour table[256]) {
    if (s.format.bitsPerPixel == bits) {
        for (int i = 0; i < 256; ++i) table[i] = s.format.table[i];
    } else {
        synthesisedTable(bits, table);
    }
}

// The colour table or masks of a GetDIBits answer for the requested format.
void fillColourArea(BITMAPINFO* info, UINT usage, const Surface& s) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bits = h.biBitCount;
    if (bits <= 8) {
        // The full table is written whatever biClrUsed says, so the caller's buffer needs room for
        // it: at 8 bits, 256 entries of 4 bytes, or of 2 bytes for palette indices.
        int size = 1 << bits;
        Colour table[256];
        reportedTable(bits, s, table);
        BYTE* area = colourArea(info);
        for (int i = 0; i < size; ++i) {
            if (usage == DIB_PAL_COLORS) {
                // For palette indices the answer is simply 0, 1, 2 and so on, and the colours are
                // not used.
                WORD index = WORD(i);
                std::memcpy(area + 2 * i, &index, sizeof index);
            } else {
                RGBQUAD q = quadOf(table[i]);
                std::memcpy(area + 4 * i, &q, sizeof q);
            }
        }
    } else if ((bits == 16 || bits == 32) && h.biCompression == BI_BITFIELDS) {
        std::uint32_t masks[3];
        // At equal depth the bitmap's own masks are reported, so a 555 bitmap answers 555 and not
        // the 565 default.
        if (s.format.bitsPerPixel == bits) {
            std::memcpy(masks, s.format.masks, sizeof masks);
        } else {
            std::memcpy(masks, bits == 16 ? k565 : k888, sizeof masks);
        }
        std::memcpy(maskArea(info), masks, sizeof masks);
    }
}

// The colour table of the indexed DIB section selected into a memory DC, when
// `start` lies inside it; null otherwise. Called with the layer lock held.
PixelFormat* colourTableOf(HDC hdc, UINT start) {
    DeviceContext* dc = checkedLookup<DeviceContext>(hdc);
    if (dc == nullptr) return nullptr;
    if (dc->type != DeviceContext::Type::Memory) return nullptr;
    PixelFormat& f = dc->bitmap->surface.format;
    // The start check also protects tableEntriesFrom, whose subtraction needs start below the
    // table size.
    if (!dc->bitmap->dibSection || !f.indexed() || start >= UINT(f.tableSize)) return nullptr;
    return &f;
}

// How many of `count` entries from `start` the table holds.
UINT tableEntriesFrom(const PixelFormat& f, UINT start, UINT count) {
    // Compares with the entries left instead of adding start and count, a sum that could wrap.
    // With 16 entries, start 10 and count 20 give 6.
    return count < UINT(f.tableSize) - start ? count : UINT(f.tableSize) - start;
}

}  // namespace

extern "C" {

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    LayerLock lock(layerMutex());
    // Cleared before any check, so each failure below leaves the caller with a null pointer.
    if (bits != nullptr) *bits = nullptr;
    if (hdc != nullptr && lookup<DeviceContext>(hdc) == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DibLayout layout;
    // File-mapping sections are not offered.
    if (section != nullptr || offset != 0 || !parseInfo(info, usage, paletteOf(hdc), layout)) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Bitmap* b = newBitmap(layout, true);
    if (b == nullptr) {
        fail(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The caller gets the surface's own pixel memory, so what it writes there is what later reads
    // of the bitmap see.
    if (bits != nullptr) *bits = b->surface.bits;
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    LayerLock lock(layerMutex());
    const DeviceContext* dc = lookup<DeviceContext>(hdc);
    if (hdc != nullptr && dc == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width < 0 || height < 0) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DibLayout layout;
    bool dibSection = false;
    layout.topDown = true;
    // An empty size gives a 1 x 1 monochrome bitmap instead of an error, whatever the DC holds.
    if (width == 0 || height == 0) {
        const Colour mono[2] = {0x000000, 0xFFFFFF};
        layout.width = layout.height = 1;
        layout.format = indexedFormat(1, mono, 2);
    } else {
        layout.width = width;
        layout.height = height;
        layout.format = displayBitmapFormat();
        // A memory DC makes bitmaps like the one it holds.
        if (dc != nullptr && dc->type == DeviceContext::Type::Memory) {
            // Format, row order and the DIB section flag come from the held bitmap, the size from
            // the caller. A DC still holding its stock bitmap therefore passes on that bitmap's
            // format.
            const Bitmap* held = dc->bitmap;
            layout.format = held->surface.format;
            dibSection = held->dibSection;
            layout.topDown = held->surface.topDown;
        }
    }
    Bitmap* b = newBitmap(layout, dibSection);
    if (b == nullptr) fail(ERROR_NOT_ENOUGH_MEMORY);
    return b;
}

// Works in three ways. Null bits with a zero biBitCount fill in the header, null bits with a depth
// fill in the colour table or masks and the image size, and a buffer also receives the converted
// rows. The first two return TRUE, the last the number of rows copied.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage) {
    LayerLock lock(layerMutex());
    const DeviceContext* dc = lookup<DeviceContext>(hdc);
    const Bitmap* bitmap = lookup<Bitmap>(hbm);
    if (dc == nullptr || bitmap == nullptr) {
        fail(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (info == nullptr || !headerSizeKnown(info->bmiHeader.biSize) ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Surface& s = bitmap->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (bits == nullptr && h.biBitCount == 0) {
        // The format query: the header only.
        h.biWidth = s.width;
        // Only a top-down DIB section reports a negative height. Display-compatible bitmaps are
        // stored top-down as well but report a positive one.
        h.biHeight = bitmap->dibSection && s.topDown ? -s.height : s.height;
        h.biPlanes = 1;
        h.biBitCount = WORD(s.format.bitsPerPixel);
        h.biCompression = s.format.bitfields ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = DWORD(s.stride * s.height);
        h.biXPelsPerMeter = 0;
        h.biYPelsPerMeter = 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return TRUE;
    }
    // The requested format; its masks and colour table are answers, not input.
    int wantedBits = h.biBitCount;
    // Masks make sense only at these two depths, so BI_BITFIELDS is refused for the others.
    bool packed = wantedBits == 16 || wantedBits == 32;
    if (!depthKnown(wantedBits) || h.biPlanes != 1 ||
        !(h.biCompression == BI_RGB || (packed && h.biCompression == BI_BITFIELDS))) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Has to come before parseInfo, which reads back the masks written here as part of the
    // requested format.
    fillColourArea(info, usage, s);
    std::int64_t stride = rowBytes(wantedBits, s.width);
    // The height is widened before it is negated, so even the smallest 32-bit value does not
    // overflow here; parseInfo refuses it later.
    h.biSizeImage = DWORD(stride * (h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight));
    if (bits == nullptr) return TRUE;
    DibLayout wanted;
    if (!parseInfo(info, DIB_RGB_COLORS, nullptr, wanted) || wanted.width != s.width) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (wanted.format.indexed()) {
        // Read back as colours even when the caller asked for palette indices.
        Colour table[256];
        reportedTable(wantedBits, s, table);
        wanted.format = indexedFormat(wantedBits, table, 256);
    }
    // A start past the last row copies nothing and returns 0 without setting an error.
    if (start >= UINT(s.height)) return 0;
    // For 100 rows, start 90 and 20 lines give 10. The test on start above keeps the subtraction
    // from wrapping.
    int count = int(lines < UINT(s.height) - start ? lines : UINT(s.height) - start);
    // Wraps the caller's buffer as a surface so that the converter can write to it. It is marked
    // top-down because row r of the answer is the r-th row in memory; the requested row order is
    // handled by y.
    Surface out;
    out.bits = static_cast<BYTE*>(bits);
    out.width = s.width;
    out.height = count;
    out.stride = stride;
    out.topDown = true;
    out.format = wanted.format;
    PixelConverter convert(s.format, out.format);
    for (int r = 0; r < count; ++r) {
        int scan = int(start) + r;
        // Scan 0 is the top row in a top-down answer and the bottom row otherwise: for 100 rows, y
        // is 0 or 99.
        int y = wanted.topDown ? scan : s.height - 1 - scan;
        convert.copyRow(s, 0, y, out, 0, r, s.width);
    }
    return count;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colours) {
    LayerLock lock(layerMutex());
    PixelFormat* f = colours != nullptr ? colourTableOf(hdc, start) : nullptr;
    if (f == nullptr) return 0;
    UINT n = tableEntriesFrom(*f, start, count);
    // Changes the table inside the selected bitmap. The stored pixels are indices and stay as they
    // are, but they stand for the new colours from now on.
    for (UINT i = 0; i < n; ++i) f->table[start + i] = colourOfQuad(colours[i]);
    return n;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours) {
    LayerLock lock(layerMutex());
    const PixelFormat* f = colours != nullptr ? colourTableOf(hdc, start) : nullptr;
    if (f == nullptr) return 0;
    UINT n = tableEntriesFrom(*f, start, count);
    // Only n entries are written; the rest of the caller's array is left alone when fewer than
    // count remain.
    for (UINT i = 0; i < n; ++i) colours[i] = quadOf(f->table[start + i]);
    return n;
}

}  // extern "C"
