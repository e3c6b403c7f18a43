#include "pixora/Canvas.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "pixora/palette.h"
#include "pixora/process_settings.h"
#include "utils/logger.h"

namespace {

constexpr std::int32_t kFlushArea = 240000;  // square pixels
constexpr DWORD kFlushInterval = 100;        // milliseconds
constexpr std::int64_t kRotatedBandBytes = 256 * 1024;  // of RotDC, turned and shrunk at a time

// The device context of a window, released on every way out. Without a window it
// is the display's, so a canvas without a window builds on the display's format.
class WindowDC {
public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDC() {
        if (m_dc != nullptr) {
            ReleaseDC(m_window, m_dc);
        }
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    operator HDC() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// Reduced by the divisor that Euclid's algorithm finds on the signed parts (the
// last non-zero truncating remainder); a fraction with a zero part is 1/1.
Fraction reducedFraction(std::int32_t numerator, std::int32_t denominator) {
    std::int64_t divisor = 1;
    if (numerator != 0 && denominator != 0) {
        std::int64_t a = numerator;
        std::int64_t b = denominator;
        while (b != 0) {
            const std::int64_t remainder = a % b;
            a = b;
            b = remainder;
        }
        divisor = a;
    }
    const std::int64_t n = numerator / divisor;
    const std::int64_t d = denominator / divisor;
    if (n * d == 0) {
        return {1, 1};
    }
    return {static_cast<std::int32_t>(n), static_cast<std::int32_t>(d)};
}

// Viewer values can put rectangle sides more than 2^31 apart.
std::int64_t span(LONG from, LONG to) { return std::int64_t{to} - from; }
LONG width(const RECT& r) { return static_cast<LONG>(span(r.left, r.right)); }
LONG height(const RECT& r) { return static_cast<LONG>(span(r.top, r.bottom)); }
// Whether StretchBlt can take the sides: cut to 32 bits, sides 2^32 - 1 long
// turn into mirrored one-pixel blits, which Wine draws into the window.
bool sidesFitLong(const RECT& r) {
    return span(r.left, r.right) == width(r) && span(r.top, r.bottom) == height(r);
}

}  // namespace

Canvas::Canvas() { PX_TRACE_SCOPE("Canvas::Canvas"); }

Canvas::~Canvas() {
    PX_TRACE_SCOPE("Canvas::~Canvas");
    Destroy();
}

std::int32_t Canvas::Height() const {
    const std::int32_t h = m_bmi.bmiHeader.biHeight;
    return h < 0 ? -h : h;
}

bool Canvas::Contains(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t rows) const {
    return HasSurface() && x >= 0 && y >= 0 && width >= 0 && rows >= 0 && x + width <= Width() &&
           y + rows <= Height();
}

// The viewer's callback runs with neither the lock nor the window's device
// context held: on Windows a structured exception raised in it runs no
// destructor, and either would stay held. So phase 0 comes while the old
// surface is still whole, phase 1 once the new one is built and unlocked.
bool Canvas::Create(std::int32_t width, std::int32_t height, std::int32_t bitDepth, HWND window,
                    std::int32_t rotate) {
    PX_TRACE_SCOPE("Canvas::Create");
    PX_LOG(ns17::LOG_I, "%d x %d, %dbpp, rotate: %d", width, height, bitDepth, rotate);
    if (bitDepth == m_bitDepth && window == m_hWnd && width == Width() && height == Height()) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (rotate != 0) {
            UpdateRotated(RECT{0, 0, Width(), Height()});
        }
        PX_LOG(ns17::LOG_I, "Just rotated(bitDepth:%d)", bitDepth);
        return true;
    }
    if (const CanvasCreateCallback callback = s_canvasCreateCallback; callback != nullptr) {
        callback(0, nullptr);
    }
    CanvasInfo record{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Destroy();
        if (!CreateBitmap(window, width, height, bitDepth, record)) {
            return false;
        }
        std::memset(m_pBits, 0, static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(Height()));
    }
    if (const CanvasCreateCallback callback = s_canvasCreateCallback; callback != nullptr) {
        callback(1, &record);
    }
    return true;
}

bool Canvas::CreateBitmap(HWND window, std::int32_t width, std::int32_t height, std::int32_t bitDepth,
                          CanvasInfo& record) {
    PX_TRACE_SCOPE("Canvas::CreateBitmap");
    const WindowDC reference(window);

    DibInfo info = GetDibInfo(reference);
    if (info.bmiHeader.biSize == 0) {
        PX_LOG(ns17::LOG_E, "GetDibInfo - E.%X", static_cast<unsigned>(GetLastError()));
        return false;
    }
    const std::int32_t bits = bitDepth == 15 ? 16 : std::max(bitDepth, 8);
    const std::int64_t rowBytes = (static_cast<std::int64_t>(bits) * width / 8 + 3) & ~std::int64_t{3};
    const std::int64_t imageBytes = rowBytes * height;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(imageBytes);
    if (bitDepth == 15 || bitDepth == 24 || bitDepth <= 8) {
        info.bmiHeader.biCompression = BI_RGB;
    }
    StoreColorMasks(info, GetColorMasks(reference, bitDepth));

    // Sizes that the header or the row arithmetic cannot hold are refused as
    // GDI refuses a bad header.
    HBITMAP dib = nullptr;
    void* pixels = nullptr;
    if (width <= 0 || height <= 0 || imageBytes > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
    } else {
        const UINT usage = bits <= 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        dib = CreateDIBSection(reference, info.bitmapInfo(), usage, &pixels, nullptr, 0);
    }
    if (dib == nullptr) {
        PX_LOG(ns17::LOG_E, "new bmp(w.%d, h.%d, bitDepth.%d): E.%08x", width, height, bitDepth,
               static_cast<unsigned>(GetLastError()));
        return false;
    }

    m_hWnd = window;
    m_bmi = info;
    m_bitDepth = bitDepth;
    m_bytesPerPixel = bits / 8;
    m_stride = static_cast<std::int32_t>(rowBytes);
    m_pBits = static_cast<BYTE*>(pixels);

    if (!m_BmpDC.Attach(reference, dib)) {
        PX_LOG(ns17::LOG_E, "bmpDC select failed: E.%08x", static_cast<unsigned>(GetLastError()));
        return false;
    }
    if (bitDepth <= 8 && (GetDeviceCaps(m_BmpDC, RASTERCAPS) & RC_PALETTE) == 0) {
        ApplyDefaultPalette(bitDepth);
    }
    SetStretchRatio(m_stretchX.numerator, m_stretchX.denominator, m_stretchY.numerator,
                    m_stretchY.denominator);
    PX_LOG(ns17::LOG_I, "canvas(%dx%d-%d bpp) created", width, height, bitDepth);
    record.header = info.bmiHeader;
    std::memcpy(record.colors, info.bmiColors, sizeof record.colors);
    record.rotate = m_rotate;
    record.bits.pointer = m_pBits;
    return true;
}

void Canvas::ApplyDefaultPalette(std::int32_t bitDepth) {
    PALETTEENTRY palette[256] = {};
    DefaultPalette(bitDepth, palette);
    PaletteToRgbQuad(palette, 256);
    std::memcpy(m_bmi.bmiColors, palette, sizeof palette);
    SetDIBColorTable(m_BmpDC, 0, 256, m_bmi.bmiColors);
}

bool Canvas::Destroy() {
    PX_TRACE_SCOPE("Canvas::Destroy");
    // The flush timer carries this canvas's address; it must not outlive the surface's window.
    if (m_hWnd != nullptr) {
        KillTimer(m_hWnd, FlushTimerId());
    }
    RotDC.Release();
    ReleaseLogicalPalette();
    m_BmpDC.Release();
    m_pBits = nullptr;
    m_bmi = DibInfo{};
    m_hWnd = nullptr;
    m_stride = 0;
    m_bitDepth = 0;
    PX_LOG(ns17::LOG_I, "canvas deleted");
    return true;
}

void Canvas::ReleaseLogicalPalette() {
    if (m_BmpDC.Handle() == nullptr) {
        return;
    }
    const auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    HPALETTE selected = SelectPalette(m_BmpDC, stock, FALSE);
    if (selected != nullptr && selected != stock) {
        DeleteObject(selected);
    }
}

bool Canvas::UpdatePalette(const RGBQUAD* entries, std::uint32_t count) {
    PX_TRACE_SCOPE("Canvas::UpdatePalette");
    if (count > 256) {
        return false;
    }
    if (count > 0) {
        std::memcpy(m_bmi.bmiColors, entries, sizeof(RGBQUAD) * count);
    }
    // A surface of more than 8 bits has no colour table: it takes a logical palette.
    if (SetDIBColorTable(m_BmpDC, 0, count, entries) != count) {
        struct {
            WORD version;
            WORD count;
            PALETTEENTRY entries[256];
        } logical{0x300, static_cast<WORD>(count), {}};
        for (std::uint32_t i = 0; i < count; ++i) {
            logical.entries[i] = PALETTEENTRY{entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue, 0};
        }
        HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical));
        if (palette != nullptr) {
            HPALETTE displaced = SelectPalette(m_BmpDC, palette, FALSE);
            if (displaced == nullptr) {
                DeleteObject(palette);
            } else {
                RealizePalette(m_BmpDC);
                if (displaced != GetStockObject(DEFAULT_PALETTE)) {
                    DeleteObject(displaced);
                }
            }
        }
    }
    PX_LOG(ns17::LOG_I, "UpdatePalette(rgbquad, %d)", static_cast<int>(count));
    return true;
}

bool Canvas::PutPixels(const void* src, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t rows, std::int32_t srcStride) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!Contains(x, y, width, rows)) {
        return false;
    }
    const std::size_t line = static_cast<std::size_t>(width) * static_cast<std::size_t>(m_bytesPerPixel);
    if (line == 0 || rows == 0) {
        return true;
    }
    // Locals: the copies could alias the members, which would be read again per row.
    const std::ptrdiff_t stride = m_stride;
    BYTE* destination = m_pBits + static_cast<std::ptrdiff_t>(y) * stride +
                        static_cast<std::ptrdiff_t>(x) * m_bytesPerPixel;
    const BYTE* source = static_cast<const BYTE*>(src);
    for (std::int32_t row = 0; row < rows; ++row, destination += stride, source += srcStride) {
        std::memcpy(destination, source, line);
    }
    return true;
}

bool Canvas::GetPixels(void* dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows,
                       std::int32_t dstStride) const {
    if (!Contains(x, y, width, rows)) {
        return false;
    }
    const std::size_t line = static_cast<std::size_t>(width) * static_cast<std::size_t>(m_bytesPerPixel);
    if (line == 0 || rows == 0) {
        return true;
    }
    const std::ptrdiff_t step = dstStride != 0 ? dstStride : static_cast<std::ptrdiff_t>(line);
    const std::ptrdiff_t stride = m_stride;
    const BYTE* source = m_pBits + static_cast<std::ptrdiff_t>(y) * stride +
                         static_cast<std::ptrdiff_t>(x) * m_bytesPerPixel;
    BYTE* destination = static_cast<BYTE*>(dst);
    for (std::int32_t row = 0; row < rows; ++row, destination += step, source += stride) {
        std::memcpy(destination, source, line);
    }
    return true;
}

bool Canvas::FillRegion(COLORREF colour, const RECT* rect) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!HasSurface()) {
        return false;
    }
    const RECT whole{0, 0, Width(), Height()};
    SetBkColor(m_BmpDC, colour);
    ExtTextOutA(m_BmpDC, 0, 0, ETO_OPAQUE, rect != nullptr ? rect : &whole, "", 0, nullptr);
    return true;
}

bool Canvas::CopyArea(const RECT& rcDst, POINT ptSrc) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::int64_t w = static_cast<std::int64_t>(rcDst.right) - rcDst.left;
    const std::int64_t h = static_cast<std::int64_t>(rcDst.bottom) - rcDst.top;
    if (!Contains(rcDst.left, rcDst.top, w, h) || !Contains(ptSrc.x, ptSrc.y, w, h)) {
        return false;
    }
    if (w == 0 || h == 0) {
        return true;
    }
    if (!::BitBlt(m_BmpDC, rcDst.left, rcDst.top, width(rcDst), height(rcDst), m_BmpDC, ptSrc.x, ptSrc.y,
                  SRCCOPY)) {
        PX_LOG(ns17::LOG_E, "%.80s",
               "::BitBlt(m_BmpDC, rcDst.left, rcDst.top, W(rcDst), H(rcDst), m_BmpDC, ptSrc.x, ptSrc.y, "
               "SRCCOPY)");
        ns17::assertFail(
            "::BitBlt(m_BmpDC, rcDst.left, rcDst.top, W(rcDst), H(rcDst), m_BmpDC, ptSrc.x, ptSrc.y, "
            "(DWORD)0x00CC0020)");
    }
    return true;
}

bool Canvas::CopyArea(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                      std::int16_t srcX, std::int16_t srcY) {
    return CopyArea(RECT{left, top, right, bottom}, POINT{srcX, srcY});
}

void Canvas::CopyFromDC(HDC source, const RECT& rect) {
    BitBlt(m_BmpDC, rect.left, rect.top, width(rect), height(rect), source, 0, 0, SRCCOPY);
    AddDirtyRect(rect);
    FlushDirtyRegion();
}

bool Canvas::PaintTo(HDC target, const RECT* dst, const RECT* src) {
    if (target == nullptr || dst == nullptr) {
        return false;
    }
    const RECT whole{0, 0, Width(), Height()};
    const RECT& from = src != nullptr ? *src : whole;
    if (!sidesFitLong(*dst) || !sidesFitLong(from)) {
        return false;
    }
    return StretchBlt(target, dst->left, dst->top, width(*dst), height(*dst), m_BmpDC, from.left, from.top,
                      width(from), height(from), SRCCOPY) != FALSE;
}

bool Canvas::setRotate(std::int32_t rotate) {
    PX_TRACE_SCOPE("Canvas::setRotate");
    if (rotate < 0 || rotate > 3) {
        return false;
    }
    m_rotate = rotate;
    m_coord.Set(rotate, Width(), Height());
    return true;
}

void Canvas::UpdateRotated(const RECT& rect) {
    if (!RotDC.HasBitmap()) {
        const WindowDC windowDC(m_hWnd);
        const std::int32_t side = std::max(Width(), Height());
        if (!RotDC.Attach(windowDC, CreateCompatibleBitmap(windowDC, side, side))) {
            PX_LOG_SYSCALL_FAILED("RotDC select failed:width=%d", side);
        } else {
            PX_LOG(ns17::LOG_I, "new RotDC for rotated(%dx%d)", side, side);
        }
    }
    SetGraphicsMode(RotDC, GM_ADVANCED);
    SetWorldTransform(RotDC, &m_coord.m_xform);
    const RECT s = TransformRect(rect, m_coord.m_inverse);
    if (!BitBlt(RotDC, s.left, s.top, width(s), height(s), m_BmpDC, s.left, s.top, SRCCOPY)) {
        PX_LOG_SYSCALL_FAILED("BitBlt");
    }
    ModifyWorldTransform(RotDC, nullptr, MWT_IDENTITY);
}

void Canvas::PaintDirect(HDC hdc, const RECT& rect) {
    if (!m_BmpDC.HasBitmap()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    SetGraphicsMode(hdc, GM_ADVANCED);
    SetWorldTransform(hdc, &m_coord.m_xform);
    const RECT s = TransformRect(rect, m_coord.m_inverse);
    // The origin is a view offset: turned into canvas directions it scrolls the
    // turned picture the way the dirty region is moved by a flush.
    const Matrix turn{m_coord.m_inverse.a, m_coord.m_inverse.b, m_coord.m_inverse.c, m_coord.m_inverse.d, 0, 0};
    const POINT shift = TransformPoint(m_origin, turn);
    BitBlt(hdc, s.left, s.top, width(s), height(s), m_BmpDC, static_cast<int>(std::int64_t{s.left} + shift.x),
           static_cast<int>(std::int64_t{s.top} + shift.y), SRCCOPY);
}

bool Canvas::SetStretchRatio(std::int32_t xNumerator, std::int32_t xDenominator, std::int32_t yNumerator,
                             std::int32_t yDenominator) {
    PX_TRACE_SCOPE("Canvas::SetStretchRatio");
    m_flushArea = kFlushArea;
    const Fraction x = reducedFraction(xNumerator, xDenominator);
    const Fraction y = reducedFraction(yNumerator, yDenominator);
    if (x != m_stretchX) {
        m_stretchX = x;
        PX_LOG(ns17::LOG_D, "stretch x: %d/%d", x.numerator, x.denominator);
    }
    if (y != m_stretchY) {
        m_stretchY = y;
        PX_LOG(ns17::LOG_D, "stretch y: %d/%d", y.numerator, y.denominator);
    }
    return true;
}

void Canvas::SetOrigin(std::int32_t x, std::int32_t y) {
    if (x >= 0) {
        m_origin.x = x;
    }
    if (y >= 0) {
        m_origin.y = y;
    }
}

void Canvas::StretchDirtyRect(RECT& rect) const {
    const Scale s = scale();
    if (s.isOneToOne()) {
        return;
    }
    // Outward to whole multiples of the denominators, with a 3-pixel margin.
    rect.left = static_cast<LONG>(s.x.windowBelow(rect.left) - 3);
    rect.top = static_cast<LONG>(s.y.windowBelow(rect.top) - 3);
    rect.right = static_cast<LONG>(s.x.windowAbove(rect.right) + 3);
    rect.bottom = static_cast<LONG>(s.y.windowAbove(rect.bottom) + 3);
}

void Canvas::AddDirtyRect(const RECT& rect) {
    RECT view = TransformRect(rect, m_coord.m_forward);
    StretchDirtyRect(view);
    // United with the rest of the message's rectangles when the region is next used.
    m_dirty.Gather(view);
}

void Canvas::FlushDirtyRegion() {
    // Decided, invalidated and emptied in one step under the gather lock: the
    // decoding thread and the flush timer on the window's thread may both flush.
    m_dirty.TakeAll([this](HRGN dirty) { return InvalidateDirty(dirty); });
}

bool Canvas::InvalidateDirty(HRGN dirty) {
    // Without a window there is nothing to invalidate (a null window would mean every window).
    if (m_hWnd == nullptr) {
        return true;
    }
    const Scale s = scale();
    if (s.x.reduces() || s.y.reduces()) {
        const DWORD now = GetTickCount();
        const DWORD last = s_lastFlushTick;
        if (now - last < kFlushInterval) {
            RECT box{};
            GetRgnBox(dirty, &box);
            // A box's sides may lie 2^32 - 1 apart: the area takes 64 unsigned bits.
            const std::uint64_t area = static_cast<std::uint64_t>(span(box.top, box.bottom)) *
                                       static_cast<std::uint64_t>(span(box.left, box.right));
            if (area > static_cast<std::uint64_t>(m_flushArea)) {
                SetTimer(m_hWnd, FlushTimerId(), last - now + kFlushInterval, &Canvas::OnFlushTimer);
                return false;
            }
        }
        s_lastFlushTick = now;
    }
    OffsetRgn(dirty, -m_origin.x, -m_origin.y);
    InvalidateRgn(m_hWnd, dirty, FALSE);
    return true;
}

void CALLBACK Canvas::OnFlushTimer(HWND, UINT, UINT_PTR id, DWORD) {
    Canvas* canvas = reinterpret_cast<Canvas*>(id);
    canvas->FlushDirtyRegion();
    // Also kills a timer that this flush restarted: that area waits for the next flush.
    KillTimer(canvas->m_hWnd, id);
}

void Canvas::OnPaint() {
    PAINTSTRUCT paint{};
    HDC hdc = BeginPaint(m_hWnd, &paint);
    if (scale().isOneToOne()) {
        PaintDirect(hdc, paint.rcPaint);
    } else {
        RECT area = paint.rcPaint;
        PaintStretched(hdc, area);
    }
    EndPaint(m_hWnd, &paint);
}

void Canvas::PaintStretched(HDC hdc, RECT& rect) {
    if (!m_BmpDC.HasBitmap()) {
        return;
    }
    const Scale s = scale();
    const std::int64_t ox = m_origin.x;
    const std::int64_t oy = m_origin.y;
    // The view area behind the window rectangle, widened to whole multiples of
    // the denominators so that it maps onto whole window pixels.
    const std::int64_t sl = s.x.wholeBelow(s.x.toView(rect.left + ox));
    const std::int64_t sr = s.x.wholeAbove(s.x.toView(rect.right + ox));
    const std::int64_t st = s.y.wholeBelow(s.y.toView(rect.top + oy));
    const std::int64_t sb = s.y.wholeAbove(s.y.toView(rect.bottom + oy));
    rect.left = static_cast<LONG>(s.x.toWindow(sl) - ox);
    rect.right = static_cast<LONG>(s.x.toWindow(sr) - ox);
    rect.top = static_cast<LONG>(s.y.toWindow(st) - oy);
    rect.bottom = static_cast<LONG>(s.y.toWindow(sb) - oy);
    // Also around the rotated copy: it reads the surface that a decoding thread writes.
    std::lock_guard<std::mutex> lock(m_lock);
    SetStretchBltMode(hdc, HALFTONE);
    SetBrushOrgEx(hdc, 0, 0, nullptr);
    if (m_rotate == 0) {
        StretchArea(hdc, m_BmpDC, sl, sr, st, sb);
        return;
    }
    // A band of RotDC at a time, turned and then shrunk while it is still in the
    // cache: two passes over the whole area would read it back from memory. A
    // band is whole groups of view rows, so it makes whole window rows, the
    // same as one stretch of the whole area would. The band below is turned
    // before a band is shrunk, so that a stretch that reads past the edge of
    // its source finds the turned picture there too, as in one stretch.
    const std::int64_t rowBytes = 4 * std::max<std::int64_t>(1, sr - sl);
    const std::int64_t yd = s.y.denominator;
    const std::int64_t band = std::max<std::int64_t>(1, kRotatedBandBytes / rowBytes / yd) * yd;
    const auto turnBand = [&](std::int64_t from) {
        const std::int64_t to = std::min(sb, from + band);
        // The whole widened band, so that no stale pixel of RotDC enters the average.
        UpdateRotated(RECT{static_cast<LONG>(sl), static_cast<LONG>(from), static_cast<LONG>(sr),
                           static_cast<LONG>(to)});
        return to;
    };
    std::int64_t top = st;
    std::int64_t turned = turnBand(st);
    do {
        const std::int64_t bottom = turned;
        if (bottom < sb) {
            turned = turnBand(bottom);
        }
        if (!StretchArea(hdc, RotDC, sl, sr, top, bottom)) {
            return;
        }
        top = bottom;
    } while (top < sb);
}

bool Canvas::StretchArea(HDC hdc, HDC sourceDC, std::int64_t sl, std::int64_t sr, std::int64_t st,
                         std::int64_t sb) const {
    const Scale s = scale();
    const std::int64_t left = s.x.toWindow(sl) - m_origin.x;
    const std::int64_t top = s.y.toWindow(st) - m_origin.y;
    if (!StretchBlt(hdc, static_cast<int>(left), static_cast<int>(top), static_cast<int>(s.x.toWindow(sr - sl)),
                    static_cast<int>(s.y.toWindow(sb - st)), sourceDC, static_cast<int>(sl), static_cast<int>(st),
                    static_cast<int>(sr - sl), static_cast<int>(sb - st), SRCCOPY)) {
        PX_LOG_SYSCALL_FAILED("StretchBlt");
        return false;
    }
    return true;
}
