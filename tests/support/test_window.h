// A window of the POSIX host owned by a test, with its pixels at hand.
#pragma once

#include <cstdint>

#include "posix/host.h"

namespace pxtest {

class TestWindow {
public:
    TestWindow(int width, int height) : m_window(pxhost::createWindow(width, height)) {}
    ~TestWindow() { pxhost::destroyWindow(m_window); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return m_window; }
    operator HWND() const { return m_window; }

    // The pixel at (x, y) as 0xRRGGBB.
    std::uint32_t pixel(int x, int y) const {
        const pxhost::WindowPixels pixels = pxhost::windowPixels(m_window);
        const BYTE* p = pixels.bits + y * pixels.stride + x * 4;
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

private:
    HWND m_window;
};

}  // namespace pxtest
