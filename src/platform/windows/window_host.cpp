// Windows of the viewer-side host over the real USER and GDI: top-level popup
// windows of one registered class at the screen's origin, painted by their
// paint handlers from the thread's message loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/host_graphics.h"

namespace pxhost {
namespace {

constexpr const char* kWindowClass = "PixoraHostWindow";

struct HostWindow {
    int width;
    int height;
    PaintHandler paint;
    std::vector<BYTE> pixels;
};

std::map<HWND, HostWindow>& windows() {
    static std::map<HWND, HostWindow> all;
    return all;
}

LoopTurn* g_turn = nullptr;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        return 1;  // the canvas paints every pixel; no flash of a background
    }
    if (message == WM_PAINT) {
        auto found = windows().find(window);
        if (found != windows().end() && found->second.paint) {
            // The handler validates what it paints; an area invalidated by
            // another thread meanwhile stays invalid for the next turn.
            PaintHandler paint = found->second.paint;
            paint(window);
            if (g_turn != nullptr) {
                ++g_turn->windowsPainted;
            }
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClass() {
    static const ATOM atom = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &windowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExA(&windowClass);
    }();
    (void)atom;
}

}  // namespace

void setDisplayFormat(DisplayFormat format) {
    if (format != displayFormat()) {
        std::fprintf(stderr, "pxhost: the Windows display keeps its own format\n");
        std::abort();
    }
}

DisplayFormat displayFormat() {
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits <= 8 ? DisplayFormat::Palette8
                     : bits <= 16 ? DisplayFormat::HighColour16 : DisplayFormat::TrueColour32;
}

HWND createWindow(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    registerClass();
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                  width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    windows()[window] = HostWindow{width, height, {}, {}};
    // All zero and valid at creation, as the POSIX host's windows are.
    HDC dc = GetDC(window);
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
    ReleaseDC(window, dc);
    ValidateRect(window, nullptr);
    return window;
}

void destroyWindow(HWND window) {
    windows().erase(window);
    DestroyWindow(window);
}

void setPaintHandler(HWND window, PaintHandler handler) {
    auto found = windows().find(window);
    if (found != windows().end()) {
        found->second.paint = std::move(handler);
    }
}

LoopTurn runMessageLoopOnce() {
    LoopTurn turn{0, 0};
    g_turn = &turn;
    // The pending messages; WM_PAINT comes when no other is left, and a window
    // that asks again in the same turn is left for the next one.
    thread_local std::vector<HWND> painted;
    painted.clear();
    MSG message;
    for (int left = 1024; left > 0 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); --left) {
        if (message.message == WM_PAINT) {
            if (std::find(painted.begin(), painted.end(), message.hwnd) != painted.end()) {
                break;
            }
            painted.push_back(message.hwnd);
        }
        if (message.message == WM_TIMER && message.lParam != 0) {
            ++turn.timersRun;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    g_turn = nullptr;
    return turn;
}

WindowPixels windowPixels(HWND window) {
    auto found = windows().find(window);
    if (found == windows().end()) {
        return WindowPixels{nullptr, 0, 0, 0};
    }
    HostWindow& host = found->second;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = host.width;
    info.bmiHeader.biHeight = -host.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP copy = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, host.width, host.height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    const size_t bytes = static_cast<size_t>(host.width) * host.height * 4;
    host.pixels.resize(bytes);
    if (bits != nullptr) {
        std::memcpy(host.pixels.data(), bits, bytes);
    }
    SelectObject(memory, old);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return WindowPixels{host.pixels.data(), host.width, host.height, host.width * 4};
}

std::vector<RECT> invalidRects(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    std::vector<RECT> rects;
    if (GetUpdateRgn(window, region, FALSE) > NULLREGION) {
        rects = regionRects(region);
    }
    DeleteObject(region);
    return rects;
}

std::vector<RECT> regionRects(HRGN region) {
    DWORD bytes = GetRegionData(region, 0, nullptr);
    if (bytes == 0) {
        return {};
    }
    std::vector<BYTE> data(bytes);
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    if (GetRegionData(region, bytes, header) == 0) {
        return {};
    }
    const auto* first = reinterpret_cast<const RECT*>(header->Buffer);
    return std::vector<RECT>(first, first + header->rdh.nCount);
}

}  // namespace pxhost
