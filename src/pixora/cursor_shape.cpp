#include "pixora/cursor_shape.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "utils/allocation.h"
#include "utils/little_endian.h"

namespace cursor {

namespace {

constexpr std::size_t kMonoWorkBytes = 512;
constexpr int kMinBitmapSide = 32;

std::size_t maskRowBytes(int width) { return std::size_t(((width + 7) / 8 + 3) & ~3); }

std::size_t colourRowBytes(int bits, int width) { return std::size_t((bits * width / 8 + 3) & ~3); }

// The row distance of a DIB section: bits padded to whole 32-bit words.
std::size_t dibStride(int bits, int width) { return std::size_t((bits * width + 31) / 32 * 4); }

std::size_t monoBytes(const CursorShapeRecord& h) { return h.height * maskRowBytes(h.width); }

std::size_t colourDataBytes(const CursorShapeRecord& h) {
    return h.height * colourRowBytes(h.bitsPerPixel, h.width) + std::size_t(h.colorCount) * 4 +
           h.height * maskRowBytes(h.width);
}

// Entries a DIB header's colour table holds when its used-colour count is 0.
std::size_t impliedTableEntries(const CursorShapeRecord& h) {
    if (h.bitsPerPixel <= 8) return std::size_t(1) << h.bitsPerPixel;
    return h.compression == BI_BITFIELDS ? 3 : 0;
}

// CreateCursor reads the rows of a device-dependent monochrome bitmap, padded
// to 16 bits; the record's are padded to 32. The rows are repacked, top row first.
std::size_t planeRowBytes(int width) { return std::size_t((width + 15) / 16 * 2); }

constexpr std::size_t kMaxPlaneBytes = 255 * ((255 + 15) / 16 * 2);

HCURSOR createMonochrome(const CursorShapeRecord& h, const std::uint8_t* data, HINSTANCE instance) {
    const std::size_t rowBytes = maskRowBytes(h.width);
    const std::size_t planeRow = planeRowBytes(h.width);
    std::uint8_t planes[kMaxPlaneBytes];
    for (int row = 0; row < h.height; ++row) {
        const int from = h.bottomUp ? h.height - 1 - row : row;
        std::memcpy(planes + std::size_t(row) * planeRow, data + std::size_t(from) * rowBytes, planeRow);
    }
    const int planeRows = h.height / 2;
    return CreateCursor(instance, h.hotspotX, h.hotspotY, h.width, planeRows, planes,
                        planes + std::size_t(planeRows) * planeRow);
}

// Copies the first bits of a row; the rest of the last byte keeps what it had.
void copyLeadingBits(std::uint8_t* to, const std::uint8_t* from, std::size_t bits) {
    std::memcpy(to, from, bits / 8);
    if (const std::size_t rest = bits % 8) {
        const auto kept = std::uint8_t(0xFF >> rest);
        to[bits / 8] = std::uint8_t((from[bits / 8] & ~kept) | (to[bits / 8] & kept));
    }
}

// A W x H section in the record's row order, with the record's rows placed at
// the top-left whichever the order, and the rest filled with fill. Only the
// cursor's own pixels are taken from a row, never its padding.
HBITMAP createPlacedSection(HDC dc, const BITMAPINFO* info, const CursorShapeRecord& h,
                            const std::uint8_t* rows, std::size_t rowBytes, std::uint8_t fill) {
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        if (section != nullptr) DeleteObject(section);
        return nullptr;
    }
    const int sectionRows = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const std::size_t stride = dibStride(info->bmiHeader.biBitCount, info->bmiHeader.biWidth);
    auto* pixels = static_cast<std::uint8_t*>(bits);
    std::memset(pixels, fill, stride * std::size_t(sectionRows));
    const std::size_t pixelBits = std::min(rowBytes * 8, std::size_t(info->bmiHeader.biBitCount) * h.width);
    // Memory row 0 of a bottom-up section is the bottom of the image.
    const std::size_t firstRow = h.bottomUp ? std::size_t(sectionRows - h.height) : 0;
    for (int row = 0; row < h.height; ++row)
        copyLeadingBits(pixels + (firstRow + std::size_t(row)) * stride, rows + std::size_t(row) * rowBytes,
                        pixelBits);
    return section;
}

// A BITMAPINFO with the two colours of a 1-bit mask.
struct MaskInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

BITMAPINFOHEADER sectionHeader(const CursorShapeRecord& h, int width, int height, int bits) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = h.bottomUp ? height : -height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    header.biCompression = BI_RGB;
    return header;
}

HCURSOR createColour(const CursorShapeRecord& h, const std::uint8_t* data) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;
    const int width = h.width > kMinBitmapSide ? h.width : kMinBitmapSide;
    const int height = h.height > kMinBitmapSide ? h.height : kMinBitmapSide;
    const std::size_t colourRow = colourRowBytes(h.bitsPerPixel, h.width);
    const std::uint8_t* table = data + h.height * colourRow;
    const std::uint8_t* mask = table + std::size_t(h.colorCount) * 4;

    // Whole words keep the header and table aligned; entries beyond the record's stay zero.
    const std::size_t entries = std::max<std::size_t>(h.colorCount, impliedTableEntries(h));
    const std::unique_ptr<std::uint32_t[]> colourInfo =
        ns17::allocateZeroedArray<std::uint32_t>((sizeof(BITMAPINFOHEADER) + entries * 4) / 4);
    if (!colourInfo) {
        DeleteDC(dc);
        return nullptr;
    }
    auto* colourBmi = reinterpret_cast<BITMAPINFO*>(colourInfo.get());
    colourBmi->bmiHeader = sectionHeader(h, width, height, h.bitsPerPixel);
    colourBmi->bmiHeader.biCompression = h.compression;
    colourBmi->bmiHeader.biClrUsed = h.colorCount;
    std::memcpy(reinterpret_cast<std::uint8_t*>(colourInfo.get()) + sizeof(BITMAPINFOHEADER), table,
                std::size_t(h.colorCount) * 4);

    HBITMAP colour = createPlacedSection(dc, colourBmi, h, data, colourRow, 0x00);
    if (colour == nullptr) {
        DeleteDC(dc);
        return nullptr;
    }

    MaskInfo maskInfo{sectionHeader(h, width, height, 1), {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0xFF, 0xFF, 0}}};
    maskInfo.header.biClrUsed = 2;
    HBITMAP maskSection = createPlacedSection(dc, reinterpret_cast<const BITMAPINFO*>(&maskInfo), h, mask,
                                              maskRowBytes(h.width), 0xFF);
    if (maskSection == nullptr) {
        DeleteObject(colour);
        DeleteDC(dc);
        return nullptr;
    }

    ICONINFO info{FALSE, h.hotspotX, h.hotspotY, maskSection, colour};
    HCURSOR cursor = CreateIconIndirect(&info);
    DeleteObject(maskSection);
    DeleteObject(colour);
    DeleteDC(dc);
    return cursor;
}

}  // namespace

CursorShapeRecord readShapeHeader(const std::uint8_t* p) {
    return CursorShapeRecord{ns17::load16(p), p[2], p[3], p[4], p[5], p[6], p[7],
                             ns17::load16(p + 8), p[10], p[11]};
}

bool shapeFitsRecord(const CursorShapeRecord& header) {
    if (header.bitsPerPixel != 0) return colourDataBytes(header) <= header.length;
    return monoBytes(header) <= header.length && (!header.bottomUp || monoBytes(header) <= kMonoWorkBytes);
}

HCURSOR CreateCursorFromRecord(const CursorShapeRecord& header, const std::uint8_t* data,
                               HINSTANCE instance) {
    if (!shapeFitsRecord(header)) return nullptr;
    return header.bitsPerPixel == 0 ? createMonochrome(header, data, instance) : createColour(header, data);
}

}  // namespace cursor
