#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas_callback_recorder.h"
#include "canvas_probe.h"
#include "lock_probe.h"
#include "log_capture.h"
#include "pixora/Canvas.h"
#include "pixora/palette.h"
#include "pixora/process_settings.h"
#include "posix/host.h"
#include "test_window.h"

namespace {

using pxtest::CanvasCallbackRecorder;
using pxtest::LogCapture;
using pxtest::TestWindow;
using Messages = std::vector<std::string>;

std::uint32_t rgbOf(const RGBQUAD& q) {
    return std::uint32_t{q.rgbRed} << 16 | std::uint32_t{q.rgbGreen} << 8 | q.rgbBlue;
}

std::vector<std::uint32_t> colourTable(const RGBQUAD* table, int count) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].rgbReserved, 0) << i;
        colours.push_back(rgbOf(table[i]));
    }
    return colours;
}

// The default palette of a depth as a full 256-entry table of 0xRRGGBB.
std::vector<std::uint32_t> defaultTable(int bits) {
    PALETTEENTRY entries[256] = {};
    DefaultPalette(bits, entries);
    std::vector<std::uint32_t> colours;
    for (const PALETTEENTRY& e : entries) {
        colours.push_back(std::uint32_t{e.peRed} << 16 | std::uint32_t{e.peGreen} << 8 | e.peBlue);
    }
    return colours;
}

std::vector<std::uint32_t> surfaceColourTable(const Canvas& canvas) {
    RGBQUAD table[256] = {};
    EXPECT_EQ(GetDIBColorTable(CanvasProbe::bmpDC(canvas), 0, 256, table), 256u);
    return colourTable(table, 256);
}

bool allZero(const BYTE* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

class CanvasSurface : public ::testing::Test {
protected:
    CanvasSurface() {
        pxhost::setDisplayFormat(pxhost::DisplayFormat::TrueColour32);
        s_canvasCreateCallback = recorder.callback();
    }
    ~CanvasSurface() override {
        s_canvasCreateCallback = nullptr;
        pxhost::setDisplayFormat(pxhost::DisplayFormat::TrueColour32);
    }

    LogCapture log;
    CanvasCallbackRecorder recorder;
    TestWindow window{64, 48};
};

// One row per depth: the surface made for a 13 x 7 canvas on a 32-bit display.
struct FormatCase {
    int depth;
    WORD bitCount;
    DWORD compression;
    ColorMasks masks;
    int bytesPerPixel;
    int stride;               // row bytes: (bits x 13 / 8 + 3) rounded down to 4
    COLORREF fill;            // a colour the surface holds exactly
    std::vector<BYTE> pixel;  // how the fill colour is stored
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << "depth " << c.depth; }

class PixelFormat : public CanvasSurface, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PixelFormat, HeaderMasksAndLayout) {
    const FormatCase& c = GetParam();
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(13, 7, c.depth, window, 0));

    const BITMAPINFOHEADER& h = CanvasProbe::bmi(canvas).bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 13);
    EXPECT_EQ(h.biHeight, -7);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biCompression, c.compression);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(c.stride * 7));
    EXPECT_EQ(canvas.layout().bitDepth, c.depth);
    EXPECT_EQ(canvas.layout().bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(canvas.layout().stride, c.stride);
    EXPECT_EQ(canvas.Width(), 13);
    EXPECT_EQ(canvas.Height(), 7);
    ASSERT_NE(canvas.layout().bits, nullptr);
    if (c.depth > 8) {
        const ColorMasks m = LoadColorMasks(CanvasProbe::bmi(canvas));
        EXPECT_EQ(m.red, c.masks.red);
        EXPECT_EQ(m.green, c.masks.green);
        EXPECT_EQ(m.blue, c.masks.blue);
    }

    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].phase, 0);
    EXPECT_FALSE(calls[0].hasInfo);
    EXPECT_EQ(calls[1].phase, 1);
    ASSERT_TRUE(calls[1].hasInfo);
    const CanvasInfo& info = calls[1].info;
    EXPECT_EQ(std::memcmp(&info.header, &h, sizeof h), 0);
    std::uint32_t masks[3];
    std::memcpy(masks, info.colors, sizeof masks);
    EXPECT_EQ(masks[0], c.masks.red);
    EXPECT_EQ(masks[1], c.masks.green);
    EXPECT_EQ(masks[2], c.masks.blue);
    EXPECT_EQ(info.rotate, 255);
    const void* bits = info.bits.pointer;  // a packed field: read it by value
    EXPECT_EQ(bits, canvas.layout().bits);
    EXPECT_TRUE(allZero(info.reserved, sizeof info.reserved));

    EXPECT_TRUE(canvas.FillRegion(c.fill, nullptr));
    for (int y : {0, 6}) {
        for (int x : {0, 12}) {
            const BYTE* p = canvas.layout().bits + y * c.stride + x * c.bytesPerPixel;
            EXPECT_EQ(std::vector<BYTE>(p, p + c.pixel.size()), c.pixel) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PixelFormat,
    ::testing::Values(
        FormatCase{1, 8, BI_RGB, {0, 0, 0}, 1, 16, RGB(0xD0, 0xD0, 0xD0), {1}},
        FormatCase{2, 8, BI_RGB, {0, 0, 0}, 1, 16, RGB(0x82, 0x82, 0x82), {2}},
        FormatCase{4, 8, BI_RGB, {0, 0, 0}, 1, 16, RGB(0xAA, 0x55, 0x00), {6}},
        FormatCase{6, 8, BI_RGB, {0, 0, 0}, 1, 16, RGB(0x55, 0xAA, 0xFF), {27}},
        FormatCase{8, 8, BI_RGB, {0, 0, 0}, 1, 16, RGB(0xFF, 0xFF, 0xCC), {20}},
        FormatCase{15, 16, BI_RGB, {0x7C00, 0x03E0, 0x001F}, 2, 28, RGB(0x10, 0x30, 0x50), {0xCA, 0x08}},
        FormatCase{16, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 2, 28, RGB(0x10, 0x34, 0x50), {0xAA, 0x11}},
        FormatCase{24, 24, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF}, 3, 40, RGB(0x12, 0x34, 0x56),
                   {0x56, 0x34, 0x12}},
        FormatCase{32, 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}, 4, 52, RGB(0x12, 0x34, 0x56),
                   {0x56, 0x34, 0x12}}));

TEST_F(CanvasSurface, PaletteDepthsCarryTheirDefaultTable) {
    for (int depth : {1, 2, 3, 4, 6, 8}) {
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(8, 4, depth, window, 0)) << depth;
        EXPECT_EQ(colourTable(CanvasProbe::bmi(canvas).bmiColors, 256), defaultTable(depth)) << depth;
        EXPECT_EQ(surfaceColourTable(canvas), defaultTable(depth)) << depth;
        // The viewer's copy is the header the surface was made from, not the palette.
        const CanvasInfo info = recorder.calls().back().info;
        EXPECT_TRUE(allZero(reinterpret_cast<const BYTE*>(info.colors), sizeof info.colors)) << depth;
        recorder.clear();
    }
}

#ifndef _WIN32  // the display is the X server's under Wine: no 16- or 8-bit display to choose
TEST_F(CanvasSurface, DisplaysDecideCompressionOfTheTrueColourDepths) {
    struct Case {
        pxhost::DisplayFormat display;
        int depth;
        DWORD compression;
        ColorMasks masks;
    };
    const Case cases[] = {
        {pxhost::DisplayFormat::HighColour16, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {pxhost::DisplayFormat::HighColour16, 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
        {pxhost::DisplayFormat::Palette8, 16, BI_RGB, {0xF800, 0x07E0, 0x001F}},
        {pxhost::DisplayFormat::Palette8, 32, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        pxhost::setDisplayFormat(c.display);
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(8, 4, c.depth, window, 0)) << c.depth;
        EXPECT_EQ(CanvasProbe::bmi(canvas).bmiHeader.biCompression, c.compression) << c.depth;
        const ColorMasks m = LoadColorMasks(CanvasProbe::bmi(canvas));
        EXPECT_EQ(m.red, c.masks.red) << c.depth;
        EXPECT_EQ(m.green, c.masks.green) << c.depth;
        EXPECT_EQ(m.blue, c.masks.blue) << c.depth;
    }
}

TEST_F(CanvasSurface, PaletteDisplayKeepsTheSystemPalette) {
    pxhost::setDisplayFormat(pxhost::DisplayFormat::Palette8);
    HDC dc = GetDC(window);
    PALETTEENTRY system[256] = {};
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, system), 256u);
    std::vector<std::uint32_t> expected;
    for (const PALETTEENTRY& e : system) {
        expected.push_back(std::uint32_t{e.peRed} << 16 | std::uint32_t{e.peGreen} << 8 | e.peBlue);
    }

    const DibInfo info = GetDibInfo(dc);
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biBitCount, 8);
    EXPECT_EQ(colourTable(info.bmiColors, 256), expected);
    ReleaseDC(window, dc);

    Canvas canvas;
    ASSERT_TRUE(canvas.Create(8, 4, 8, window, 0));
    EXPECT_NE(GetDeviceCaps(CanvasProbe::bmpDC(canvas), RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(surfaceColourTable(canvas), expected);
}

TEST_F(CanvasSurface, TrueColourDisplayInfoCarriesStandardMasks) {
    struct Case {
        pxhost::DisplayFormat display;
        WORD bits;
        ColorMasks masks;
    };
    const Case cases[] = {
        {pxhost::DisplayFormat::TrueColour32, 32, {0xFF0000, 0x00FF00, 0x0000FF}},
        {pxhost::DisplayFormat::HighColour16, 16, {0xF800, 0x07E0, 0x001F}},
    };
    for (const Case& c : cases) {
        pxhost::setDisplayFormat(c.display);
        HDC dc = GetDC(window);
        const DibInfo info = GetDibInfo(dc);
        ReleaseDC(window, dc);
        EXPECT_EQ(info.bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(info.bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
        const ColorMasks m = LoadColorMasks(info);
        EXPECT_EQ(m.red, c.masks.red);
        EXPECT_EQ(m.green, c.masks.green);
        EXPECT_EQ(m.blue, c.masks.blue);
    }
}

TEST_F(CanvasSurface, ColorMasksFollowTheDisplayOnlyAtItsOwnDepth) {
    struct Case {
        pxhost::DisplayFormat display;
        bool withDC;
        int depth;
        ColorMasks masks;
    };
    const Case cases[] = {
        {pxhost::DisplayFormat::TrueColour32, false, 16, {0xF800, 0x07E0, 0x001F}},
        {pxhost::DisplayFormat::TrueColour32, true, 32, {0xFF0000, 0x00FF00, 0x0000FF}},
        {pxhost::DisplayFormat::TrueColour32, true, 15, {0x7C00, 0x03E0, 0x001F}},
        {pxhost::DisplayFormat::TrueColour32, true, 8, {0, 0, 0}},
        {pxhost::DisplayFormat::HighColour16, true, 16, {0xF800, 0x07E0, 0x001F}},
        {pxhost::DisplayFormat::Palette8, true, 8, {0, 0, 0}},
        {pxhost::DisplayFormat::Palette8, true, 24, {0xFF0000, 0x00FF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        pxhost::setDisplayFormat(c.display);
        HDC dc = c.withDC ? GetDC(window) : nullptr;
        const ColorMasks m = GetColorMasks(dc, c.depth);
        if (dc != nullptr) {
            ReleaseDC(window, dc);
        }
        EXPECT_EQ(m.red, c.masks.red) << c.depth;
        EXPECT_EQ(m.green, c.masks.green) << c.depth;
        EXPECT_EQ(m.blue, c.masks.blue) << c.depth;
    }
}
#endif

TEST_F(CanvasSurface, FirstCreationLogsItsSteps) {
    Canvas canvas;
    log.clear();
    ASSERT_TRUE(canvas.Create(16, 8, 32, window, 0));
    EXPECT_EQ(log.messages(), (Messages{
                                  "{ Canvas::Create",
                                  "16 x 8, 32bpp, rotate: 0",
                                  "{ Canvas::Destroy",
                                  "canvas deleted",
                                  "} Canvas::Destroy",
                                  "{ Canvas::CreateBitmap",
                                  "{ Canvas::SetStretchRatio",
                                  "} Canvas::SetStretchRatio",
                                  "canvas(16x8-32 bpp) created",
                                  "} Canvas::CreateBitmap",
                                  "} Canvas::Create",
                              }));
}

TEST_F(CanvasSurface, SameSizeDepthAndWindowKeepThePixels) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(16, 8, 16, window, 0));
    ASSERT_TRUE(canvas.setRotate(0));
    const BYTE marker[4] = {1, 2, 3, 4};
    ASSERT_TRUE(canvas.PutPixels(marker, 3, 5, 2, 1, 4));
    BYTE* const bits = canvas.layout().bits;
    log.clear();
    recorder.clear();

    ASSERT_TRUE(canvas.Create(16, 8, 16, window, 0));
    EXPECT_EQ(log.messages(), (Messages{"{ Canvas::Create", "16 x 8, 16bpp, rotate: 0",
                                        "Just rotated(bitDepth:16)", "} Canvas::Create"}));
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(canvas.layout().bits, bits);
    BYTE back[4] = {};
    ASSERT_TRUE(canvas.GetPixels(back, 3, 5, 2, 1, 0));
    EXPECT_EQ(std::memcmp(back, marker, 4), 0);
}

TEST_F(CanvasSurface, AnyChangeRebuildsAnAllZeroSurface) {
    TestWindow other{64, 48};
    struct Case {
        const char* change;
        std::int32_t width;
        std::int32_t height;
        std::int32_t depth;
        HWND window;
    };
    const Case cases[] = {
        {"depth 15 after 16", 16, 8, 15, window},
        {"width", 17, 8, 16, window},
        {"height", 16, 9, 16, window},
        {"window", 16, 8, 16, other},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(16, 8, 16, window, 0));
        std::memset(canvas.layout().bits, 0xA5, static_cast<std::size_t>(canvas.layout().stride) * canvas.Height());
        recorder.clear();
        log.clear();

        ASSERT_TRUE(canvas.Create(c.width, c.height, c.depth, c.window, 0)) << c.change;
        EXPECT_EQ(recorder.phases(), (std::vector<std::int32_t>{0, 1})) << c.change;
        EXPECT_EQ(log.count("canvas deleted"), 1u) << c.change;
        EXPECT_EQ(canvas.layout().bitDepth, c.depth);
        EXPECT_EQ(CanvasProbe::window(canvas), c.window);
        EXPECT_EQ(canvas.layout().bytesPerPixel, 2);
        EXPECT_TRUE(allZero(canvas.layout().bits, static_cast<std::size_t>(canvas.layout().stride) * c.height))
            << c.change;
    }
}

// The callback is the viewer's code, which may raise: it runs with the lock
// free, phase 0 while the old surface is still whole.
TEST_F(CanvasSurface, CallbackSeesTheRotationBeforeTheBuildWithTheLockFree) {
    Canvas canvas;
    std::vector<bool> lockFree;
    std::vector<const void*> bitsAtPhase0;
    recorder.setProbe([&](std::int32_t phase, const CanvasInfo*) {
        lockFree.push_back(pxtest::freeForAnotherThread(CanvasProbe::lock(canvas)));
        if (phase == 0) {
            bitsAtPhase0.push_back(canvas.layout().bits);
        }
    });
    ASSERT_TRUE(canvas.Create(16, 8, 32, window, 0));
    const void* firstBits = canvas.layout().bits;
    ASSERT_TRUE(canvas.setRotate(1));
    ASSERT_TRUE(canvas.Create(20, 8, 32, window, 1));
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].info.rotate, 255);
    EXPECT_EQ(calls[3].info.rotate, 1);
    EXPECT_EQ(calls[3].info.header.biWidth, 20);
    const void* bits = calls[3].info.bits.pointer;
    EXPECT_EQ(bits, canvas.layout().bits);
    EXPECT_EQ(lockFree, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(bitsAtPhase0, (std::vector<const void*>{nullptr, firstBits}));
}

TEST_F(CanvasSurface, FailedBuildCallsOnlyTheFirstPhase) {
    Canvas canvas;
    log.clear();
    EXPECT_FALSE(canvas.Create(16, 8, 40, window, 0));
    EXPECT_EQ(recorder.phases(), (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(canvas.HasSurface());
    EXPECT_FALSE(log.contains("canvas(16x8-40 bpp) created"));
}

TEST_F(CanvasSurface, WithoutAWindowBuildsOnTheDisplayFormat) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(16, 8, 32, nullptr, 0));
    EXPECT_TRUE(canvas.HasSurface());
    EXPECT_EQ(recorder.phases(), (std::vector<std::int32_t>{0, 1}));
    const std::uint8_t pixel[4] = {1, 2, 3, 0};
    EXPECT_TRUE(canvas.PutPixels(pixel, 15, 7, 1, 1, 4));
    EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(canvas.layout().bits) + 7 * 64 + 60, pixel, 4), 0);
}

TEST_F(CanvasSurface, RefusedSizesFailAsABadBitmap) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::int32_t depth;
        const char* line;
    };
    const Case cases[] = {
        {0, 8, 32, "new bmp(w.0, h.8, bitDepth.32): E."},
        {16, -8, 32, "new bmp(w.16, h.-8, bitDepth.32): E."},
        {40000, 40000, 32, "new bmp(w.40000, h.40000, bitDepth.32): E."},
        {16, 8, 40, "new bmp(w.16, h.8, bitDepth.40): E."},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        log.clear();
        EXPECT_FALSE(canvas.Create(c.width, c.height, c.depth, window, 0)) << c.line;
        EXPECT_FALSE(canvas.HasSurface());
        EXPECT_EQ(canvas.layout().bits, nullptr);
        const Messages errors = log.messages('E');
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
    }
}

TEST_F(CanvasSurface, ConstructionAndDestructionOpenTheirScopes) {
    log.clear();
    { Canvas canvas; }
    EXPECT_EQ(log.messages(), (Messages{"{ Canvas::Canvas", "} Canvas::Canvas", "{ Canvas::~Canvas",
                                        "{ Canvas::Destroy", "canvas deleted", "} Canvas::Destroy",
                                        "} Canvas::~Canvas"}));
}

// A window that is gone has no device context, so the display format cannot be read.
TEST_F(CanvasSurface, UnreadableDisplayFormatFailsTheBuild) {
    HWND gone = nullptr;
    {
        TestWindow closed{8, 8};
        gone = closed;
    }
    Canvas canvas;
    log.clear();
    EXPECT_FALSE(canvas.Create(16, 8, 32, gone, 0));
    EXPECT_EQ(recorder.phases(), (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(canvas.HasSurface());
    EXPECT_EQ(canvas.layout().bits, nullptr);
    std::vector<pxtest::LogLine> errors;
    for (const pxtest::LogLine& line : log.lines()) {
        if (line.level == 'E') {
            errors.push_back(line);
        }
    }
#ifdef _WIN32
    // GetDC of a destroyed window gives no DC there, and the probe bitmap is
    // refused before GetDIBits: one line, with the system's own code.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.rfind("GetDibInfo - E.", 0), 0u) << errors[0].message;
    EXPECT_EQ(errors[0].location.substr(0, errors[0].location.find(':')), "Canvas.cpp");
#else
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "get display information: E.6\n");
    EXPECT_EQ(errors[0].location.substr(0, errors[0].location.find(':')), "dc.cpp");
    EXPECT_EQ(errors[1].message, "GetDibInfo - E.6");
    EXPECT_EQ(errors[1].location.substr(0, errors[1].location.find(':')), "Canvas.cpp");
#endif
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST_F(CanvasSurface, DestroyReleasesEverything) {
    const pxhost::LiveObjects before = pxhost::liveObjects();
    {
        Canvas canvas;
        ASSERT_TRUE(canvas.Create(16, 8, 32, window, 0));
        const RGBQUAD colours[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
        ASSERT_TRUE(canvas.UpdatePalette(colours, 2));
        ASSERT_TRUE(canvas.Destroy());
        EXPECT_EQ(canvas.layout().bits, nullptr);
        EXPECT_EQ(CanvasProbe::window(canvas), nullptr);
        EXPECT_EQ(canvas.layout().stride, 0);
        EXPECT_EQ(canvas.layout().bitDepth, 0);
        EXPECT_EQ(canvas.layout().bytesPerPixel, 4);
        const DibInfo& info = CanvasProbe::bmi(canvas);
        EXPECT_TRUE(allZero(reinterpret_cast<const BYTE*>(&info), sizeof info));
        ASSERT_TRUE(canvas.Create(16, 8, 32, window, 0));
    }
    const pxhost::LiveObjects after = pxhost::liveObjects();
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.palettes, before.palettes);
    EXPECT_EQ(after.regions, before.regions);
}
#endif

class CanvasPalette : public CanvasSurface {};

TEST_F(CanvasPalette, MoreThan256EntriesAreRefused) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(8, 4, 8, window, 0));
    const DibInfo before = CanvasProbe::bmi(canvas);
    std::vector<RGBQUAD> entries(257, RGBQUAD{9, 9, 9, 0});
    log.clear();
    EXPECT_FALSE(canvas.UpdatePalette(entries.data(), 257));
    EXPECT_EQ(std::memcmp(&before, &CanvasProbe::bmi(canvas), sizeof before), 0);
    EXPECT_EQ(surfaceColourTable(canvas), defaultTable(8));
    EXPECT_EQ(log.messages(), (Messages{"{ Canvas::UpdatePalette", "} Canvas::UpdatePalette"}));
}

TEST_F(CanvasPalette, NoEntriesChangeNothing) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(8, 4, 8, window, 0));
    log.clear();
    EXPECT_TRUE(canvas.UpdatePalette(nullptr, 0));
    EXPECT_EQ(log.messages(), (Messages{"{ Canvas::UpdatePalette", "UpdatePalette(rgbquad, 0)",
                                        "} Canvas::UpdatePalette"}));
    EXPECT_EQ(surfaceColourTable(canvas), defaultTable(8));
}

TEST_F(CanvasPalette, EightBitSurfaceTakesTheEntries) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(8, 4, 8, window, 0));
    const RGBQUAD entries[2] = {{0x30, 0x20, 0x10, 0}, {0x60, 0x50, 0x40, 0}};
    EXPECT_TRUE(canvas.UpdatePalette(entries, 2));
    std::vector<std::uint32_t> expected = defaultTable(8);
    expected[0] = 0x102030;
    expected[1] = 0x405060;
    EXPECT_EQ(colourTable(CanvasProbe::bmi(canvas).bmiColors, 256), expected);
    EXPECT_EQ(surfaceColourTable(canvas), expected);
    EXPECT_EQ(GetCurrentObject(CanvasProbe::bmpDC(canvas), OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST_F(CanvasPalette, TrueColourSurfaceSelectsALogicalPalette) {
    Canvas canvas;
    ASSERT_TRUE(canvas.Create(8, 4, 32, window, 0));
    const int palettesBefore = pxhost::liveObjects().palettes;
    for (int round = 0; round < 2; ++round) {
        const RGBQUAD entries[3] = {{0x30, 0x20, 0x10, 7}, {0x60, 0x50, 0x40, 7}, {BYTE(round), 0, 0xFF, 7}};
        EXPECT_TRUE(canvas.UpdatePalette(entries, 3));
        HPALETTE selected = static_cast<HPALETTE>(GetCurrentObject(CanvasProbe::bmpDC(canvas), OBJ_PAL));
        ASSERT_NE(selected, nullptr);
        PALETTEENTRY logical[4] = {};
        ASSERT_EQ(GetPaletteEntries(selected, 0, 4, logical), 3u);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(logical);
        EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 12),
                  (std::vector<BYTE>{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0xFF, 0, BYTE(round), 0}));
        // The palette it displaced is gone: one logical palette at a time.
        EXPECT_EQ(pxhost::liveObjects().palettes, palettesBefore + 1);
    }
}
#endif

}  // namespace
