// What the viewer-facing header needs of the platform, for reading it as an
// MSVC-built viewer's compiler does on a machine without Windows headers.
#pragma once

#include <cstdint>

typedef struct HDC__* HDC;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
struct RECT {
    std::int32_t left, top, right, bottom;
};
struct BITMAPINFOHEADER {
    std::uint8_t bytes[40];
};
struct RGBQUAD {
    std::uint8_t blue, green, red, reserved;
};
