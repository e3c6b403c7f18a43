// The off-screen copy of one remote screen: a top-down DIB section selected into
// a memory device context, the rotation and stretch of the view, the dirty
// region, and painting into the viewer's window.
//
// Rectangles are right- and bottom-exclusive. Three coordinate spaces: canvas
// (the remote screen as sent), view (canvas turned by m_rotate and scaled by the
// stretch fractions) and window (view minus m_origin).
//
// PutPixels, GetPixels and CopyArea take rectangles that come from message data:
// each checks its rectangle against the surface first and refuses one that does
// not lie wholly inside it (returning false) without touching any memory; they
// never clip. A canvas without a surface refuses every rectangle.
//
// m_lock guards the surface's creation, row copies, fills, area copies and the
// paint blits; no operation holding it calls one that takes it again, nor the
// viewer's canvas callback. Its state is its own: the rest of the library reads
// the layout through layout(), the stretch through GetStretchRatio() and the
// surface's DC and header for the viewer (the raw decoder writes pixels
// through layout().bits after Contains).
#pragma once

#include <cstdint>
#include <mutex>

#include "lib_region/MSRgnEx.h"
#include "pixora/Coordinate.h"
#include "pixora/PixoraMobile.h"
#include "pixora/dc.h"
#include "win32.h"

struct Fraction {
    std::int32_t numerator;
    std::int32_t denominator;

    bool operator==(const Fraction&) const = default;
};

// Where the surface's pixels are and how they are laid out: top-down rows of
// stride bytes, bytesPerPixel each; bitDepth as requested (15 stays 15 on a
// 16-bit surface). Null bits and zeros without a surface.
struct CanvasLayout {
    BYTE* bits;
    std::int32_t stride;
    std::int32_t bytesPerPixel;
    std::int32_t bitDepth;
};

struct StretchRatio {
    Fraction x;
    Fraction y;
};

// One axis of the stretch in 64-bit arithmetic: a view coordinate v lies at
// window coordinate v * numerator / denominator (before the origin).
struct StretchAxis {
    std::int64_t numerator;
    std::int64_t denominator;

    std::int64_t toWindow(std::int64_t view) const { return numerator * view / denominator; }
    std::int64_t toView(std::int64_t window) const { return window * denominator / numerator; }
    // The view coordinate moved down or up to a whole multiple of the denominator.
    std::int64_t wholeBelow(std::int64_t view) const { return view - view % denominator; }
    std::int64_t wholeAbove(std::int64_t view) const {
        return (view - 1 + denominator) / denominator * denominator;
    }
    // The window coordinate of that multiple, without the product of both parts.
    std::int64_t windowBelow(std::int64_t view) const { return view / denominator * numerator; }
    std::int64_t windowAbove(std::int64_t view) const {
        return (view - 1 + denominator) / denominator * numerator;
    }
    bool reduces() const { return numerator < denominator; }
};

// The stretch of both axes, taken from the fractions once per operation.
struct Scale {
    StretchAxis x;
    StretchAxis y;

    bool isOneToOne() const {
        return x.numerator == 1 && x.denominator == 1 && y.numerator == 1 && y.denominator == 1;
    }
};

class Canvas {
public:
    Canvas();
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Surface. Create keeps the surface (and its pixels) when size, depth and
    // window are unchanged; otherwise it rebuilds it, all zero.
    bool Create(std::int32_t width, std::int32_t height, std::int32_t bitDepth, HWND window,
                std::int32_t rotate);
    bool Destroy();

    std::int32_t Width() const { return m_bmi.bmiHeader.biWidth; }
    CanvasLayout layout() const { return {m_pBits, m_stride, m_bytesPerPixel, m_bitDepth}; }
    std::int32_t Height() const;
    bool HasSurface() const { return m_BmpDC.HasBitmap() && m_pBits != nullptr; }
    // True when the width x rows block at (x, y) lies within the surface.
    bool Contains(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t rows) const;

    // Palette: count colour-table entries; false for more than 256.
    bool UpdatePalette(const RGBQUAD* entries, std::uint32_t count);

    // Pixels, in the surface's own format.
    [[nodiscard]] bool PutPixels(const void* src, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t rows, std::int32_t srcStride);
    // A dstStride of 0 writes the rows back to back.
    [[nodiscard]] bool GetPixels(void* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t rows, std::int32_t dstStride) const;
    // colour is 0x00BBGGRR; a null rect fills the whole surface. Honours the clip region.
    bool FillRegion(COLORREF colour, const RECT* rect);
    // Copies the area whose top-left corner is ptSrc to rcDst; overlaps are fine.
    [[nodiscard]] bool CopyArea(const RECT& rcDst, POINT ptSrc);
    [[nodiscard]] bool CopyArea(std::int16_t left, std::int16_t top, std::int16_t right,
                                std::int16_t bottom, std::int16_t srcX, std::int16_t srcY);
    void CopyFromDC(HDC source, const RECT& rect);
    // Stretches src of the surface (null: all of it) onto dst of target, as is.
    bool PaintTo(HDC target, const RECT* dst, const RECT* src);

    // Rotation, quarter turns 0 to 3; any other value is refused (false).
    bool setRotate(std::int32_t rotate);
    // Brings RotDC up to date for rect, in view coordinates.
    void UpdateRotated(const RECT& rect);
    // Paints the window rectangle rect into hdc at 1:1.
    void PaintDirect(HDC hdc, const RECT& rect);

    // Stretch, origin, dirty region and the window's paint cycle.
    bool SetStretchRatio(std::int32_t xNumerator, std::int32_t xDenominator, std::int32_t yNumerator,
                         std::int32_t yDenominator);
    StretchRatio GetStretchRatio() const { return {m_stretchX, m_stretchY}; }
    // A negative coordinate leaves that coordinate as it is.
    void SetOrigin(std::int32_t x, std::int32_t y);
    void AddDirtyRect(const RECT& rect);
    void StretchDirtyRect(RECT& rect) const;
    void FlushDirtyRegion();
    void OnPaint();
    // Paints the window rectangle rect into hdc through the stretch ratio and
    // widens rect to the area painted.
    void PaintStretched(HDC hdc, RECT& rect);

    // The flush timer's identifier and procedure; the identifier is the canvas.
    UINT_PTR FlushTimerId() const { return reinterpret_cast<UINT_PTR>(this); }
    static void CALLBACK OnFlushTimer(HWND window, UINT message, UINT_PTR id, DWORD tick);

    // What the viewer's canvas information shows: the surface's DC and header.
    HDC SurfaceDC() const { return m_BmpDC.Handle(); }
    const BITMAPINFOHEADER& SurfaceHeader() const { return m_bmi.bmiHeader; }
    std::int32_t Rotation() const { return m_rotate; }
    // Clips what is later drawn on the surface to region (null: nothing).
    void SetClip(HRGN region) { SelectClipRgn(m_BmpDC, region); }

private:
    friend struct CanvasProbe;  // the suites' look inside

    std::int32_t m_rotate = 255;  // 255 until the first setRotate
    Coordinate m_coord;
    HWND m_hWnd = nullptr;
    std::mutex m_lock;
    DibInfo m_bmi{};
    MemoryDC RotDC;  // square view-sized copy for rotated, stretched painting
    MemoryDC m_BmpDC;
    POINT m_origin{0, 0};
    MSRgnEx m_dirty;  // view coordinates, before the origin
    std::int32_t m_flushArea = 0;
    Fraction m_stretchX{1, 1};
    Fraction m_stretchY{1, 1};
    BYTE* m_pBits = nullptr;
    std::int32_t m_stride = 0;
    std::int32_t m_bytesPerPixel = 0;
    std::int32_t m_bitDepth = 0;  // as requested: 15 stays 15 on a 16-bit surface

    // Builds the surface and fills record for the viewer's callback.
    bool CreateBitmap(HWND window, std::int32_t width, std::int32_t height, std::int32_t bitDepth,
                      CanvasInfo& record);
    void ApplyDefaultPalette(std::int32_t bitDepth);
    void ReleaseLogicalPalette();
    // The flush itself, on the region with the gather lock held: invalidates it
    // and returns true, or leaves it for the flush timer (false).
    bool InvalidateDirty(HRGN dirty);
    // Stretches the view area [sl, sr) x [st, sb) of sourceDC, whole multiples
    // of the denominators, into hdc; false (logged) when the blit fails.
    bool StretchArea(HDC hdc, HDC sourceDC, std::int64_t sl, std::int64_t sr, std::int64_t st,
                     std::int64_t sb) const;
    Scale scale() const {
        return {{m_stretchX.numerator, m_stretchX.denominator}, {m_stretchY.numerator, m_stretchY.denominator}};
    }
};
