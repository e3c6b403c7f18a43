// A DIB section selected into a memory DC, for a viewer's own drawing in tests.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "win32.h"

namespace pxtest {

// Its bitmap and DC are released with the holder.
class DibSurface {
public:
    explicit DibSurface(const BITMAPINFO* info) : m_dc(CreateCompatibleDC(nullptr)) {
        m_bitmap = CreateDIBSection(m_dc, info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_bitmap == nullptr) {
            DeleteDC(m_dc);
            throw std::runtime_error("no DIB section");
        }
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~DibSurface() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    HDC dc() const { return m_dc; }
    std::uint8_t* bits() const { return static_cast<std::uint8_t*>(m_bits); }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// The header of a top-down 32-bit DIB of width x height.
inline BITMAPINFO trueColourInfo(std::int32_t width, std::int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

}  // namespace pxtest
