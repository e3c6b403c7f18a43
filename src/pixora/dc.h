// Device-context helpers of the canvas: the display's DIB format, colour masks
// per depth, and the holder of a bitmap selected into a memory device context.
#pragma once

#include <cstdint>

#include "win32.h"

// A BITMAPINFO with room for a full colour table (1064 bytes).
struct DibInfo {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];

    BITMAPINFO* bitmapInfo() { return reinterpret_cast<BITMAPINFO*>(this); }
    const BITMAPINFO* bitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};
static_assert(sizeof(DibInfo) == 1064);

struct ColorMasks {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
};

// The usual masks of a depth: 5-5-5, 5-6-5, 8-8-8; zero for any other.
ColorMasks StandardColorMasks(int bits);

// The masks a surface of bitDepth bits made for dc carries in its header.
ColorMasks GetColorMasks(HDC dc, int bitDepth);

// The DIB format of dc's display with its colour table (palette displays) or its
// masks; a header size of 0 means the format could not be read.
DibInfo GetDibInfo(HDC dc);

// Writes the masks into colour-table entries 0 to 2.
void StoreColorMasks(DibInfo& info, const ColorMasks& masks);
ColorMasks LoadColorMasks(const DibInfo& info);

// A memory device context with one bitmap selected into it; owns both.
class MemoryDC {
public:
    MemoryDC() = default;
    ~MemoryDC();
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    // Puts the previous selection back, deletes the context and the bitmap.
    void Release();

    // Makes a memory context compatible with referenceDC and selects bitmap into
    // it. The holder owns bitmap from this call on, also when attaching fails, so
    // a failed attach leaks nothing. True when the bitmap is selected.
    bool Attach(HDC referenceDC, HBITMAP bitmap);

    HDC Handle() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    // True while a bitmap is selected into the context.
    bool HasBitmap() const { return m_hOldObject != nullptr; }

private:
    HGDIOBJ m_hOldObject = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HDC m_hDC = nullptr;
};
