#include "pixora/dc.h"

#include <cstring>

#include "pixora/palette.h"
#include "utils/logger.h"

ColorMasks StandardColorMasks(int bits) {
    switch (bits) {
    case 15:
        return {0x7C00, 0x03E0, 0x001F};
    case 16:
        return {0xF800, 0x07E0, 0x001F};
    case 24:
    case 32:
        return {0xFF0000, 0x00FF00, 0x0000FF};
    default:
        return {0, 0, 0};
    }
}

void StoreColorMasks(DibInfo& info, const ColorMasks& masks) {
    const std::uint32_t words[3] = {masks.red, masks.green, masks.blue};
    std::memcpy(info.bmiColors, words, sizeof words);
}

ColorMasks LoadColorMasks(const DibInfo& info) {
    std::uint32_t words[3];
    std::memcpy(words, info.bmiColors, sizeof words);
    return {words[0], words[1], words[2]};
}

ColorMasks GetColorMasks(HDC dc, int bitDepth) {
    if (dc == nullptr) {
        return StandardColorMasks(bitDepth);
    }
    if (GetDeviceCaps(dc, PLANES) != 1) {
        return {0, 0, 0};
    }
    const DibInfo display = GetDibInfo(dc);
    const int displayBits = display.bmiHeader.biBitCount;
    if (displayBits != bitDepth) {
        return StandardColorMasks(bitDepth);
    }
    switch (display.bmiHeader.biCompression) {
    case BI_BITFIELDS:
        return LoadColorMasks(display);
    case BI_RGB:
        return StandardColorMasks(displayBits);
    default:
        return {0, 0, 0};
    }
}

DibInfo GetDibInfo(HDC dc) {
    const DibInfo failed{};
    HBITMAP probe = CreateCompatibleBitmap(dc, 1, 1);
    if (probe == nullptr) {
        return failed;
    }
    const UINT usage = GetDeviceCaps(dc, BITSPIXEL) <= 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    DibInfo info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(dc, probe, 0, 1, nullptr, info.bitmapInfo(), usage) == 0) {
        PX_LOG(ns17::LOG_E, "get display information: E.%d\n", static_cast<int>(GetLastError()));
        DeleteObject(probe);
        return failed;
    }
    // The second query fills the colour table or the masks.
    if (GetDIBits(dc, probe, 0, 1, nullptr, info.bitmapInfo(), usage) == 0) {
        PX_LOG(ns17::LOG_E, "get color information: E.%d\n", static_cast<int>(GetLastError()));
        DeleteObject(probe);
        return failed;
    }
    const int bits = info.bmiHeader.biBitCount;
    if (usage == DIB_RGB_COLORS) {
        StoreColorMasks(info, StandardColorMasks(bits));
    } else {
        PALETTEENTRY palette[256] = {};
        const UINT wanted = bits >= 1 && bits <= 8 ? 1u << bits : 0u;
        int n = static_cast<int>(GetSystemPaletteEntries(dc, 0, wanted, palette));
        if (n <= 0) {
            n = DefaultPalette(bits, palette);
        }
        PaletteToRgbQuad(palette, n);
        std::memcpy(info.bmiColors, palette, sizeof(PALETTEENTRY) * static_cast<unsigned>(n));
    }
    DeleteObject(probe);
    return info;
}

MemoryDC::~MemoryDC() { Release(); }

void MemoryDC::Release() {
    if (m_hOldObject != nullptr) {
        SelectObject(m_hDC, m_hOldObject);
        m_hOldObject = nullptr;
    }
    if (m_hDC != nullptr) {
        DeleteDC(m_hDC);
        m_hDC = nullptr;
    }
    if (m_hBitmap != nullptr) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
}

bool MemoryDC::Attach(HDC referenceDC, HBITMAP bitmap) {
    Release();
    m_hBitmap = bitmap;
    if (referenceDC == nullptr || bitmap == nullptr) {
        return false;
    }
    m_hDC = CreateCompatibleDC(referenceDC);
    if (m_hDC != nullptr && (GetDeviceCaps(m_hDC, RASTERCAPS) & RC_DI_BITMAP) != 0) {
        m_hOldObject = SelectObject(m_hDC, bitmap);
    }
    PALETTEENTRY palette[256];
    const int n = static_cast<int>(GetSystemPaletteEntries(referenceDC, 0, 256, palette));
    if (n > 0) {
        PaletteToRgbQuad(palette, n);
        RGBQUAD colours[256];
        std::memcpy(colours, palette, sizeof(RGBQUAD) * static_cast<unsigned>(n));
        SetDIBColorTable(m_hDC, 0, static_cast<UINT>(n), colours);
    }
    return m_hOldObject != nullptr;
}
