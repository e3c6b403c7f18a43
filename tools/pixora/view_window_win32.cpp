#include "view_window.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

namespace {

constexpr const char* VIEW_CLASS = "PixoraViewWindow";
constexpr DWORD VIEW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The library paints into the host's window, a real one at the screen's top
// left whose pixels are read back from the screen: the view's window stands
// to the right of it, so that neither covers the other.
constexpr int BESIDE_GAP = 8;

// What the window procedure reaches through the window's user data.
struct Shown {
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;  // what the window shows, top-down, 4 bytes a pixel
    std::deque<ViewEvent> events;
};

ViewEvent keyEvent(ViewKey key, int digit = 0) {
    ViewEvent event;
    event.kind = ViewEvent::Kind::Key;
    event.key = key;
    event.digit = digit;
    return event;
}

// The keys that type a character arrive as WM_CHAR (TranslateMessage), the
// others as WM_KEYDOWN alone.
bool characterKey(WPARAM c, ViewEvent& event) {
    if (c >= '0' && c <= '9') {
        event = keyEvent(ViewKey::Digit, int(c - '0'));
        return true;
    }
    switch (c) {
    case 'q':
    case 'Q':
    case VK_ESCAPE: event = keyEvent(ViewKey::Quit); return true;
    case ' ': event = keyEvent(ViewKey::Pause); return true;
    case '.': event = keyEvent(ViewKey::Next); return true;
    case ',': event = keyEvent(ViewKey::Previous); return true;
    case '\r':
    case 'g': event = keyEvent(ViewKey::Go); return true;
    case '+':
    case '=': event = keyEvent(ViewKey::Faster); return true;
    case '-': event = keyEvent(ViewKey::Slower); return true;
    case 'r': event = keyEvent(ViewKey::Turn); return true;
    case 's': event = keyEvent(ViewKey::Stretch); return true;
    default: return false;
    }
}

bool virtualKey(WPARAM key, ViewEvent& event) {
    switch (key) {
    case VK_RIGHT: event = keyEvent(ViewKey::Next); return true;
    case VK_LEFT: event = keyEvent(ViewKey::Previous); return true;
    case VK_HOME: event = keyEvent(ViewKey::First); return true;
    case VK_END: event = keyEvent(ViewKey::Last); return true;
    default: return false;
    }
}

void paint(const Shown& shown, HDC dc) {
    if (shown.pixels.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shown.width;
    info.bmiHeader.biHeight = -shown.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, DWORD(shown.width), DWORD(shown.height), 0, 0, 0, UINT(shown.height),
                      shown.pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* shown = reinterpret_cast<Shown*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (shown == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    ViewEvent event;
    switch (message) {
    case WM_ERASEBKGND: return 1;  // every pixel is painted
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        paint(*shown, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:  // the player ends and destroys the window
        event.kind = ViewEvent::Kind::Closed;
        shown->events.push_back(event);
        return 0;
    case WM_CHAR:
        if (characterKey(wParam, event)) shown->events.push_back(event);
        return 0;
    case WM_KEYDOWN:
        if (virtualKey(wParam, event)) shown->events.push_back(event);
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The outer size of a window whose client area is width x height.
SIZE outerSize(int width, int height) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, VIEW_STYLE, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Every message waiting for the thread's windows: the library's window paints
// as the session player's own message loop would paint it.
void dispatchWaiting() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

struct ViewWindow::System : Shown {};

ViewWindow::ViewWindow(int width, int height, const std::string& title) : m_system(std::make_unique<System>()) {
    static const ATOM registered = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &viewProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.lpszClassName = VIEW_CLASS;
        return RegisterClassExA(&windowClass);
    }();
    if (registered == 0) throw std::runtime_error("no window class: error " + std::to_string(GetLastError()));
    m_system->width = width;
    m_system->height = height;
    const SIZE outer = outerSize(width, height);
    m_system->window = CreateWindowExA(0, VIEW_CLASS, title.c_str(), VIEW_STYLE, width + BESIDE_GAP, 0,
                                       outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleA(nullptr),
                                       static_cast<Shown*>(m_system.get()));
    if (m_system->window == nullptr) throw std::runtime_error("no window: error " + std::to_string(GetLastError()));
    ShowWindow(m_system->window, SW_SHOWNORMAL);
}

ViewWindow::~ViewWindow() {
    DestroyWindow(m_system->window);
    dispatchWaiting();
}

void ViewWindow::setTitle(const std::string& title) { SetWindowTextA(m_system->window, title.c_str()); }

void ViewWindow::show(const pxhost::WindowPixels& pixels) {
    if (pixels.bits == nullptr) return;
    System& s = *m_system;
    if (pixels.width != s.width || pixels.height != s.height) {
        s.width = pixels.width;
        s.height = pixels.height;
        const SIZE outer = outerSize(s.width, s.height);
        SetWindowPos(s.window, nullptr, s.width + BESIDE_GAP, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const std::size_t rowBytes = std::size_t(s.width) * 4;
    s.pixels.resize(rowBytes * std::size_t(s.height));
    for (int y = 0; y < s.height; ++y) {
        const BYTE* row = pixels.bits + std::ptrdiff_t(y) * pixels.stride;
        std::copy(row, row + rowBytes, s.pixels.begin() + std::ptrdiff_t(rowBytes * std::size_t(y)));
    }
    HDC dc = GetDC(s.window);
    paint(s, dc);
    ReleaseDC(s.window, dc);
    ValidateRect(s.window, nullptr);
}

bool ViewWindow::waitEvent(ViewEvent& event, std::uint32_t waitMs) {
    dispatchWaiting();
    if (m_system->events.empty()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT);
        dispatchWaiting();
    }
    return pollEvent(event);
}

bool ViewWindow::pollEvent(ViewEvent& event) {
    if (m_system->events.empty()) dispatchWaiting();
    if (m_system->events.empty()) return false;
    event = m_system->events.front();
    m_system->events.pop_front();
    return true;
}

}  // namespace tool
