// Host side of the graphics layer: the display format, windows with their
// backing surfaces, one turn of the message loop, and what tests inspect.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "../win32.h"

namespace pxhost {

// The display that GetDC(nullptr), CreateCompatibleDC(nullptr) and every
// window DC report (GetDeviceCaps, compatible bitmaps, GetDIBits queries).
// Choosing a format resets the system palette to its initial entries.
enum class DisplayFormat {
    TrueColour32,  // the default: 32 bits, BI_BITFIELDS 0xFF0000, 0x00FF00, 0x0000FF
    HighColour16,  // 16 bits, BI_BITFIELDS 0xF800, 0x07E0, 0x001F
    Palette8,      // 8 bits, RC_PALETTE, 256 system palette entries (0-9 and 246-255 static)
};
// On Windows the display is the real one: only its own format can be chosen.
void setDisplayFormat(DisplayFormat format);
DisplayFormat displayFormat();

// A window whose client area is a width x height backing surface of 32-bit
// pixels (blue, green, red, unused; top-down rows), all zero and valid at
// creation. Null when a side is not positive or the surface would be too large.
HWND createWindow(int width, int height);
// Kills the window's timers; DCs still obtained from it draw nothing from then on.
void destroyWindow(HWND window);

// Called in a message-loop turn for a window with an invalid region; it is
// expected to call BeginPaint and EndPaint. A window without a handler is
// validated by the turn, as the default window procedure does.
using PaintHandler = std::function<void(HWND window)>;
void setPaintHandler(HWND window, PaintHandler handler);

struct LoopTurn {
    int timersRun;       // timer procedures called
    int windowsPainted;  // paint handlers called
};
// One turn of the calling thread's message loop: each of its timers whose
// period has passed by GetTickCount (the test clock included) runs once,
// oldest first, and is due again one period later; then each of its windows
// with an invalid region is painted. A window is the thread's that made it, a
// timer its window's (or, without a window, the thread's that set it).
// Procedures and handlers run without any lock of the layer held; they do not
// run a turn themselves. Allocates nothing once its lists have grown.
LoopTurn runMessageLoopOnce();

#ifndef _WIN32
// POSIX-only: Windows lists neither a window's timers nor live GDI objects by kind.
struct TimerState {
    HWND window;
    UINT_PTR id;
    UINT period;     // after the USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM limits
    DWORD dueTick;   // GetTickCount value from which it runs
};
std::vector<TimerState> activeTimers();
#endif

// On POSIX the window's backing surface itself; on Windows a copy of what the
// window shows, read at the call and kept until the next call for that window.
struct WindowPixels {
    BYTE* bits;  // null for a window that does not exist
    int width;
    int height;
    int stride;
};
WindowPixels windowPixels(HWND window);

// The banded rectangles of a window's invalid region or of a region object,
// top to bottom, left to right; empty for an empty region or a bad handle.
std::vector<RECT> invalidRects(HWND window);
std::vector<RECT> regionRects(HRGN region);
#ifndef _WIN32
// POSIX-only (Windows counts no CombineRgn calls): CombineRgn calls (other
// than RGN_COPY) made so far, by any thread: what tests count to bound the
// region work of one message.
std::uint64_t regionCombinations();
#endif

// What a cursor or icon was built from, one value per pixel, top row first.
struct CursorShape {
    bool icon = false;
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    int colourBits = 0;             // bits per pixel of the colour bitmap; 0: monochrome
    std::vector<BYTE> andMask;      // 1 where the screen shows through
    std::vector<BYTE> xorMask;      // monochrome only: 1 where the pixel is inverted
    std::vector<COLORREF> colours;  // colour only: RGB() value of each pixel
};
bool cursorShape(HCURSOR cursor, CursorShape* shape);

#ifndef _WIN32
// Objects alive now, for leak checks.
struct LiveObjects {
    int dcs;
    int bitmaps;
    int palettes;
    int regions;
    int cursors;
};
LiveObjects liveObjects();
#endif

}  // namespace pxhost
