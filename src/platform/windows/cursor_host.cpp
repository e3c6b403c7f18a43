// What a cursor or icon of the real USER was built from, read back through
// GetIconInfo and GetDIBits.
#include "host/host_graphics.h"

namespace pxhost {
namespace {

// The bitmap's pixels as 32-bit blue, green, red, unused, top row first.
std::vector<DWORD> readPixels(HBITMAP bitmap, int width, int height) {
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        pixels.clear();
    }
    return pixels;
}

}  // namespace

bool cursorShape(HCURSOR cursor, CursorShape* shape) {
    ICONINFO icon{};
    if (cursor == nullptr || !GetIconInfo(cursor, &icon)) {
        return false;
    }
    BITMAP mask{};
    GetObjectA(icon.hbmMask, sizeof(mask), &mask);
    const bool monochrome = icon.hbmColor == nullptr;
    const int height = monochrome ? mask.bmHeight / 2 : mask.bmHeight;
    shape->icon = icon.fIcon != FALSE;
    shape->width = mask.bmWidth;
    shape->height = height;
    shape->hotspotX = static_cast<int>(icon.xHotspot);
    shape->hotspotY = static_cast<int>(icon.yHotspot);
    shape->andMask.clear();
    shape->xorMask.clear();
    shape->colours.clear();

    const size_t count = static_cast<size_t>(mask.bmWidth) * height;
    std::vector<DWORD> maskPixels = readPixels(icon.hbmMask, mask.bmWidth, mask.bmHeight);
    bool read = !maskPixels.empty();
    for (size_t i = 0; read && i < count; ++i) {
        shape->andMask.push_back((maskPixels[i] & 0xFFFFFF) != 0 ? 1 : 0);
        if (monochrome) {
            shape->xorMask.push_back((maskPixels[count + i] & 0xFFFFFF) != 0 ? 1 : 0);
        }
    }
    if (!monochrome) {
        BITMAP colour{};
        GetObjectA(icon.hbmColor, sizeof(colour), &colour);
        shape->colourBits = colour.bmBitsPixel;
        std::vector<DWORD> colourPixels = readPixels(icon.hbmColor, mask.bmWidth, height);
        read = read && !colourPixels.empty();
        for (size_t i = 0; read && i < count; ++i) {
            DWORD p = colourPixels[i];
            shape->colours.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
        DeleteObject(icon.hbmColor);
    } else {
        shape->colourBits = 0;
    }
    DeleteObject(icon.hbmMask);
    return read;
}

}  // namespace pxhost
