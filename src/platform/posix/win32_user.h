// USER subset: window device contexts, invalidation and the paint cycle,
// timers, cursors and icons. Windows themselves are made by the host
// (pxhost::createWindow); their message loop is pxhost::runMessageLoopOnce.
#pragma once

#include "win32_gdi.h"
#include "win32_types.h"

struct HWND__ {
protected:
    HWND__() = default;
    ~HWND__() = default;
};
struct HICON__ {
protected:
    HICON__() = default;
    ~HICON__() = default;
};

#define WM_PAINT 0x000F
#define WM_TIMER 0x0113
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

extern "C" {

// A DC on the window's backing surface (null: the display, which has no pixels
// of its own). Released with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL IsWindow(HWND window);

// The invalid region, in client coordinates. A null region or rectangle means
// the whole client area.
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRgn(HWND window, HRGN region);
BOOL ValidateRect(HWND window, const RECT* rect);
int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);

// BeginPaint takes the invalid region: rcPaint is its box and the DC is
// clipped to it; the window is valid from then on, so an invalidation made
// while painting waits for the next cycle. EndPaint releases the DC.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Timers run from pxhost::runMessageLoopOnce when their period has passed by
// the tick count. A procedure is required. Periods are held to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. Setting an existing identifier of a
// window restarts it with the new period and procedure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Cursors and icons. CreateCursor takes monochrome planes whose rows are
// padded to a multiple of 2 bytes, as in a device-dependent bitmap.
// CreateIconIndirect copies the bitmaps: without a colour bitmap the mask holds
// the AND mask over the XOR mask (twice the height).
HCURSOR CreateCursor(HINSTANCE instance, int hotspotX, int hotspotY, int width, int height,
                     const void* andPlane, const void* xorPlane);
HICON CreateIconIndirect(ICONINFO* info);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);

}  // extern "C"
