// Windows, paint cycles, timers and cursors of the POSIX graphics layer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "posix/host.h"
#include "win32.h"

namespace {

DWORD& pixel(const pxhost::WindowPixels& px, int x, int y) {
    return reinterpret_cast<DWORD*>(px.bits + y * px.stride)[x];
}

std::vector<RECT> rectsOf(std::initializer_list<RECT> list) { return std::vector<RECT>(list); }

void expectRects(const std::vector<RECT>& got, const std::vector<RECT>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].left, expected[i].left) << i;
        EXPECT_EQ(got[i].top, expected[i].top) << i;
        EXPECT_EQ(got[i].right, expected[i].right) << i;
        EXPECT_EQ(got[i].bottom, expected[i].bottom) << i;
    }
}

class PlatformWindow : public testing::Test {
protected:
    void SetUp() override {
        pxhost::useTestClock(1000);
        window = pxhost::createWindow(8, 6);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        pxhost::destroyWindow(window);
        pxhost::useRealClock();
    }
    HWND window = nullptr;
};

TEST_F(PlatformWindow, StartsBlackAndValid) {
    pxhost::WindowPixels px = pxhost::windowPixels(window);
    ASSERT_NE(px.bits, nullptr);
    EXPECT_EQ(px.width, 8);
    EXPECT_EQ(px.height, 6);
    EXPECT_EQ(px.stride, 32);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(px, x, y), 0u);
    }
    EXPECT_TRUE(pxhost::invalidRects(window).empty());
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 8);
    EXPECT_EQ(client.bottom, 6);
    EXPECT_EQ(pxhost::createWindow(0, 5), nullptr);
    EXPECT_EQ(pxhost::createWindow(100000, 100000), nullptr);
    // The window's DC reports the display, whatever its own surface.
    HDC dc = GetDC(window);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
}

TEST_F(PlatformWindow, InvalidationAccumulatesWithinTheClientArea) {
    HRGN a = CreateRectRgn(1, 1, 3, 3);
    HRGN b = CreateRectRgn(2, 2, 20, 4);
    ASSERT_TRUE(InvalidateRgn(window, a, FALSE));
    ASSERT_TRUE(InvalidateRgn(window, b, FALSE));
    expectRects(pxhost::invalidRects(window), rectsOf({{1, 1, 3, 2}, {1, 2, 8, 3}, {2, 3, 8, 4}}));
    RECT cut{0, 0, 8, 2};
    ASSERT_TRUE(ValidateRect(window, &cut));
    expectRects(pxhost::invalidRects(window), rectsOf({{1, 2, 8, 3}, {2, 3, 8, 4}}));
    RECT box;
    EXPECT_TRUE(GetUpdateRect(window, &box, FALSE));
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(window, copy, FALSE), COMPLEXREGION);
    ASSERT_TRUE(InvalidateRgn(window, nullptr, FALSE));
    expectRects(pxhost::invalidRects(window), rectsOf({{0, 0, 8, 6}}));
    ASSERT_TRUE(ValidateRgn(window, nullptr));
    EXPECT_FALSE(GetUpdateRect(window, &box, FALSE));
    for (HRGN r : {a, b, copy}) DeleteObject(r);
}

// The handler paints through BeginPaint; its DC reaches only the invalid area.
TEST_F(PlatformWindow, PaintCycleRunsFromTheMessageLoop) {
    std::vector<RECT> painted;
    int cycles = 0;
    pxhost::setPaintHandler(window, [&](HWND hwnd) {
        ++cycles;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ASSERT_NE(dc, nullptr);
        painted.push_back(ps.rcPaint);
        EXPECT_TRUE(pxhost::invalidRects(hwnd).empty());
        SetBkColor(dc, RGB(0x11, 0x22, 0x33));
        RECT all{0, 0, 8, 6};
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        // An invalidation while painting waits for the next cycle.
        if (cycles == 1) {
            RECT later{7, 5, 8, 6};
            InvalidateRect(hwnd, &later, FALSE);
        }
        EndPaint(hwnd, &ps);
    });
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 0);
    RECT r1{1, 1, 3, 2};
    RECT r2{4, 3, 6, 4};
    InvalidateRect(window, &r1, FALSE);
    InvalidateRect(window, &r2, FALSE);
    pxhost::LoopTurn turn = pxhost::runMessageLoopOnce();
    EXPECT_EQ(turn.windowsPainted, 1);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 1);
    EXPECT_EQ(painted[0].top, 1);
    EXPECT_EQ(painted[0].right, 6);
    EXPECT_EQ(painted[0].bottom, 4);
    pxhost::WindowPixels px = pxhost::windowPixels(window);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool invalid = (y == 1 && x >= 1 && x < 3) || (y == 3 && x >= 4 && x < 6);
            ASSERT_EQ(pixel(px, x, y), invalid ? 0x112233u : 0u) << x << "," << y;
        }
    }
    expectRects(pxhost::invalidRects(window), rectsOf({{7, 5, 8, 6}}));
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 1);
    EXPECT_EQ(pixel(px, 7, 5), 0x112233u);
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 0);
}

TEST_F(PlatformWindow, WithoutAHandlerTheTurnValidates) {
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 0);
    EXPECT_TRUE(pxhost::invalidRects(window).empty());
}

TEST_F(PlatformWindow, BeginPaintWithNothingInvalid) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.rcPaint.right - ps.rcPaint.left, 0);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
    EXPECT_TRUE(EndPaint(window, &ps));
    EXPECT_FALSE(EndPaint(window, &ps));  // already ended
}

struct TimerCall {
    HWND window;
    UINT message;
    UINT_PTR id;
    DWORD time;
};
std::vector<TimerCall> g_calls;

void CALLBACK recordTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
    g_calls.push_back({hwnd, message, id, time});
}

// Kills itself and invalidates, as a one-shot flush timer does.
void CALLBACK flushOnce(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
    recordTimer(hwnd, message, id, time);
    InvalidateRect(hwnd, nullptr, FALSE);
    KillTimer(hwnd, id);
}

TEST_F(PlatformWindow, TimersRunByTheTickCount) {
    g_calls.clear();
    EXPECT_EQ(SetTimer(window, 7, 100, recordTimer), 7u);
    pxhost::advanceTestClock(99);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 0);
    pxhost::advanceTestClock(1);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].window, window);
    EXPECT_EQ(g_calls[0].message, UINT(WM_TIMER));
    EXPECT_EQ(g_calls[0].id, 7u);
    EXPECT_EQ(g_calls[0].time, 1100u);
    // Due again one period after it ran; a late turn runs it once.
    pxhost::advanceTestClock(250);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 0);
    // Setting the same identifier restarts it with the new period.
    EXPECT_NE(SetTimer(window, 7, 50, recordTimer), 0u);
    std::vector<pxhost::TimerState> active = pxhost::activeTimers();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].period, 50u);
    EXPECT_EQ(active[0].dueTick, 1400u);
    pxhost::advanceTestClock(50);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    EXPECT_TRUE(KillTimer(window, 7));
    EXPECT_FALSE(KillTimer(window, 7));
    pxhost::advanceTestClock(1000);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 0);
    // Periods below the minimum are raised to it; no procedure is refused.
    SetTimer(window, 1, 3, recordTimer);
    EXPECT_EQ(pxhost::activeTimers()[0].period, UINT(USER_TIMER_MINIMUM));
    KillTimer(window, 1);
    EXPECT_EQ(SetTimer(window, 2, 100, nullptr), 0u);
}

TEST_F(PlatformWindow, AOneShotTimerFlushesIntoTheSameTurn) {
    g_calls.clear();
    int paints = 0;
    pxhost::setPaintHandler(window, [&](HWND hwnd) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        ++paints;
        EndPaint(hwnd, &ps);
    });
    SetTimer(window, 0xABCD, 60, flushOnce);
    pxhost::advanceTestClock(60);
    pxhost::LoopTurn turn = pxhost::runMessageLoopOnce();
    EXPECT_EQ(turn.timersRun, 1);
    EXPECT_EQ(turn.windowsPainted, 1);
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(pxhost::activeTimers().empty());
}

TEST_F(PlatformWindow, TimersWithoutAWindowGetTheirOwnIdentifier) {
    g_calls.clear();
    UINT_PTR id = SetTimer(nullptr, 5, 10, recordTimer);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 5u);
    EXPECT_EQ(SetTimer(nullptr, id, 20, recordTimer), id);  // an existing one is replaced
    EXPECT_EQ(pxhost::activeTimers().size(), 1u);
    pxhost::advanceTestClock(20);
    EXPECT_EQ(pxhost::runMessageLoopOnce().timersRun, 1);
    EXPECT_EQ(g_calls.at(0).window, nullptr);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

// A turn serves the calling thread's windows and timers alone, as a Win32
// thread's message loop serves the windows it made: two screens on two
// threads never paint each other's windows.
TEST_F(PlatformWindow, ALoopTurnServesOnlyTheWindowsAndTimersOfItsThread) {
    g_calls.clear();
    int paints = 0;
    const auto countPaint = [&](HWND hwnd) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        ++paints;
        EndPaint(hwnd, &ps);
    };
    pxhost::setPaintHandler(window, countPaint);
    InvalidateRect(window, nullptr, FALSE);
    SetTimer(window, 3, 10, recordTimer);
    pxhost::advanceTestClock(10);
    pxhost::LoopTurn elsewhere{-1, -1};
    // A timer another thread sets on this thread's window is still this thread's.
    std::thread other([&] {
        SetTimer(window, 4, 10, recordTimer);
        elsewhere = pxhost::runMessageLoopOnce();
    });
    other.join();
    EXPECT_EQ(elsewhere.timersRun, 0);
    EXPECT_EQ(elsewhere.windowsPainted, 0);
    EXPECT_EQ(paints, 0);
    pxhost::advanceTestClock(10);
    const pxhost::LoopTurn own = pxhost::runMessageLoopOnce();
    EXPECT_EQ(own.timersRun, 2);
    EXPECT_EQ(own.windowsPainted, 1);
    EXPECT_EQ(paints, 1);
    KillTimer(window, 3);
    KillTimer(window, 4);
    // And a window made on another thread is that thread's alone.
    HWND theirs = nullptr;
    std::thread maker([&] { theirs = pxhost::createWindow(4, 4); });
    maker.join();
    ASSERT_NE(theirs, nullptr);
    pxhost::setPaintHandler(theirs, countPaint);
    InvalidateRect(theirs, nullptr, FALSE);
    EXPECT_EQ(pxhost::runMessageLoopOnce().windowsPainted, 0);
    pxhost::destroyWindow(theirs);
}

TEST_F(PlatformWindow, DestroyingAWindowEndsItsTimersAndDrawing) {
    HWND other = pxhost::createWindow(4, 4);
    SetTimer(other, 1, 10, recordTimer);
    HDC dc = GetDC(other);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 4, 4);
    HGDIOBJ stock = SelectObject(mem, bmp);
    pxhost::destroyWindow(other);
    EXPECT_FALSE(IsWindow(other));
    EXPECT_TRUE(pxhost::activeTimers().empty());
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(ReleaseDC(other, dc), 1);
    SelectObject(mem, stock);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST(PlatformCursor, MonochromePlanesHaveWordRows) {
    // 10 x 2: each row of a plane is 2 bytes.
    const BYTE andPlane[] = {0xFF, 0xC0, 0x80, 0x40};
    const BYTE xorPlane[] = {0x00, 0x00, 0x7F, 0x80};
    HCURSOR c = CreateCursor(nullptr, 3, 1, 10, 2, andPlane, xorPlane);
    ASSERT_NE(c, nullptr);
    pxhost::CursorShape shape;
    ASSERT_TRUE(pxhost::cursorShape(c, &shape));
    EXPECT_FALSE(shape.icon);
    EXPECT_EQ(shape.width, 10);
    EXPECT_EQ(shape.height, 2);
    EXPECT_EQ(shape.hotspotX, 3);
    EXPECT_EQ(shape.hotspotY, 1);
    EXPECT_EQ(shape.colourBits, 0);
    const std::vector<BYTE> andMask = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<BYTE> xorMask = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(shape.andMask, andMask);
    EXPECT_EQ(shape.xorMask, xorMask);
    EXPECT_TRUE(DestroyCursor(c));
    EXPECT_FALSE(pxhost::cursorShape(c, &shape));
    EXPECT_FALSE(DestroyCursor(c));
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 2, andPlane, xorPlane), nullptr);
}

HBITMAP dibSection(int width, int height, int bits, const RGBQUAD* table, int entries, void** pixels) {
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = -height;
    h->biPlanes = 1;
    h->biBitCount = WORD(bits);
    h->biClrUsed = DWORD(entries);
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), table, std::size_t(entries) * 4);
    return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, pixels, nullptr, 0);
}

// A colour cursor as the cursor cache builds one: an 8-bit colour section and
// a 1-bit mask, both 32 x 32, the shape in the top rows.
TEST(PlatformCursor, ColourCursorKeepsBothBitmaps) {
    const RGBQUAD colours[3] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 128, 0, 0}};
    const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    void* colourBits = nullptr;
    void* maskBits = nullptr;
    HBITMAP colour = dibSection(32, 32, 8, colours, 3, &colourBits);
    HBITMAP mask = dibSection(32, 32, 1, mono, 2, &maskBits);
    std::memset(maskBits, 0xFF, 32 * 4);
    static_cast<BYTE*>(colourBits)[0] = 1;       // (0, 0) red
    static_cast<BYTE*>(colourBits)[32 + 1] = 2;  // (1, 1) blue-ish
    static_cast<BYTE*>(maskBits)[0] = 0x3F;      // (0, 0) and (1, 0) opaque
    ICONINFO info{FALSE, 5, 6, mask, colour};
    HCURSOR c = CreateIconIndirect(&info);
    ASSERT_NE(c, nullptr);
    // The cursor has its own copy.
    DeleteObject(colour);
    DeleteObject(mask);
    pxhost::CursorShape shape;
    ASSERT_TRUE(pxhost::cursorShape(c, &shape));
    EXPECT_EQ(shape.width, 32);
    EXPECT_EQ(shape.height, 32);
    EXPECT_EQ(shape.hotspotX, 5);
    EXPECT_EQ(shape.hotspotY, 6);
    EXPECT_EQ(shape.colourBits, 8);
    ASSERT_EQ(shape.colours.size(), 32u * 32u);
    EXPECT_EQ(shape.colours[0], RGB(255, 0, 0));
    EXPECT_EQ(shape.colours[33], RGB(0, 128, 255));
    EXPECT_EQ(shape.colours[2], RGB(0, 0, 0));
    EXPECT_EQ(shape.andMask[0], 0);
    EXPECT_EQ(shape.andMask[1], 0);
    EXPECT_EQ(shape.andMask[2], 1);
    EXPECT_TRUE(shape.xorMask.empty());
    EXPECT_TRUE(DestroyCursor(c));
}

TEST(PlatformCursor, MonochromeIconFromADoubleHeightMask) {
    const RGBQUAD mono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    void* bits = nullptr;
    HBITMAP mask = dibSection(8, 4, 1, mono, 2, &bits);
    BYTE* rows = static_cast<BYTE*>(bits);  // 4-byte rows
    rows[0] = 0xF0;
    rows[4] = 0x0F;
    rows[8] = 0x81;
    rows[12] = 0x00;
    ICONINFO info{TRUE, 1, 1, mask, nullptr};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    pxhost::CursorShape shape;
    ASSERT_TRUE(pxhost::cursorShape(icon, &shape));
    EXPECT_TRUE(shape.icon);
    EXPECT_EQ(shape.height, 2);
    EXPECT_EQ(shape.hotspotX, 4);  // an icon's hotspot is its centre
    EXPECT_EQ(shape.hotspotY, 1);
    EXPECT_EQ(shape.andMask[0], 1);
    EXPECT_EQ(shape.andMask[8 + 7], 1);
    EXPECT_EQ(shape.xorMask[0], 1);
    EXPECT_EQ(shape.xorMask[6], 0);
    EXPECT_EQ(shape.xorMask[7], 1);
    EXPECT_TRUE(DestroyIcon(icon));
    ICONINFO bad{FALSE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&bad), nullptr);
    DeleteObject(mask);
}

}  // namespace
