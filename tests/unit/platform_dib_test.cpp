// Bitmaps, DCs, palettes and the display of the POSIX graphics layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "posix/host.h"
#include "win32.h"

namespace {

// A BITMAPINFO with room for a full colour table.
struct Info {
    // The header must come first with the table straight behind it, because get() hands out this
    // object as a BITMAPINFO whose bmiColors begin at that offset. 256 entries leave room for
    // GetDIBits to fill an 8-bit table.
    BITMAPINFOHEADER h{};
    RGBQUAD colours[256]{};

    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
    // With BI_BITFIELDS the three channel masks stand where the colour table would begin, so
    // masks()[i] overlays colours[i].
    DWORD* masks() { return reinterpret_cast<DWORD*>(colours); }
    // With DIB_PAL_COLORS the table holds 16-bit palette indices, two to each RGBQUAD: 256 indices
    // take up only the first 128 entries.
    WORD* indices() { return reinterpret_cast<WORD*>(colours); }
};

// A negative height asks for a top-down picture. Fields not set here stay zero, so biClrUsed means
// a full table for the depth and biSizeImage is left for the layer to work out. The colours start
// black; callers fill in what they need.
Info dibInfo(int width, int height, int bits, DWORD compression = BI_RGB) {
    Info info;
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = width;
    info.h.biHeight = height;
    info.h.biPlanes = 1;
    info.h.biBitCount = WORD(bits);
    info.h.biCompression = compression;
    return info;
}

// A logical palette record of three entries.
struct ThreeEntries {
    LOGPALETTE header;
    // LOGPALETTE declares a single palPalEntry, so these two continue that array in memory: entry
    // 1 is more[0] and entry 2 is more[1].
    PALETTEENTRY more[2];
};

ThreeEntries logicalPalette(PALETTEENTRY first, PALETTEENTRY second, PALETTEENTRY third) {
    ThreeEntries logical{};
    logical.header.palVersion = 0x300;
    // The count makes CreatePalette read beyond the header into `more`, so it has to agree with
    // the one declared entry plus the two that follow.
    logical.header.palNumEntries = 3;
    logical.header.palPalEntry[0] = first;
    logical.more[0] = second;
    logical.more[1] = third;
    return logical;
}

class PlatformDib : public testing::Test {
protected:
    // The display format outlives a test. Without this reset the Palette8 display of one test
    // would reach the next, and CompatibleBitmapsFollowTheirDc counts on 32 bits. TearDown also
    // runs when an ASSERT has ended the test early.
    void TearDown() override { pxhost::setDisplayFormat(pxhost::DisplayFormat::TrueColour32); }
};

struct StrideCase {
    int bits;
    int width;
    // Bytes per row: width times bits, rounded up to a multiple of 32 bits. For 24 bits and width
    // 5 that is 120 bits, rounded to 128, so 16 bytes.
    LONG stride;
};

class DibStride : public testing::TestWithParam<StrideCase> {};

TEST_P(DibStride, RowsAreWholeWords) {
    const StrideCase c = GetParam();
    Info info = dibInfo(c.width, -3, c.bits);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    ASSERT_NE(bits, nullptr);
    DIBSECTION ds{};
    // GetObjectA answers with the bytes it wrote; the full DIBSECTION size shows that the handle
    // is a DIB section and that the header fields below are filled.
    ASSERT_EQ(GetObjectA(bmp, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, -3);
    // The size was passed in as zero, so the layer computes it, from the absolute height: three
    // rows although biHeight is -3.
    EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(3 * c.stride));
    // A new section starts out all zero, padding bytes included.
    std::vector<BYTE> zero(std::size_t(3 * c.stride), 0);
    EXPECT_EQ(std::memcmp(bits, zero.data(), zero.size()), 0);
    DeleteObject(bmp);
}

// The widths sit around the rounding step: 33 one-bit pixels need a second 32-bit word, while 4
// pixels of 24 bits fill exactly 12 bytes and need no padding. A single one-bit pixel still takes
// 4 bytes.
INSTANTIATE_TEST_SUITE_P(Formats, DibStride,
                         testing::Values(StrideCase{1, 1, 4}, StrideCase{1, 33, 8}, StrideCase{4, 9, 8},
                                         StrideCase{8, 5, 8}, StrideCase{16, 3, 8}, StrideCase{24, 5, 16},
                                         StrideCase{24, 4, 12}, StrideCase{32, 3, 12}));

// A fill of the top row lands in the first memory row of a top-down DIB and
// in the last of a bottom-up one.
TEST_F(PlatformDib, RowOrderFollowsTheHeightSign) {
    for (LONG height : {-4, 4}) {
        Info info = dibInfo(2, height, 8);
        // RGBQUAD stores blue, green, red, so this is pure red. It is the only entry that isn't
        // black, hence the red background below can only map to index 7, and untouched rows keep
        // index 0.
        info.colours[7] = RGBQUAD{0, 0, 255, 0};
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
        SetBkColor(dc, RGB(255, 0, 0));
        RECT top{0, 0, 2, 1};
        // With no text and ETO_OPAQUE the call only fills the rectangle with the background
        // colour, mapped through the bitmap's own colour table.
        ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &top, nullptr, 0, nullptr));
        const BYTE* memory = static_cast<const BYTE*>(bits);
        // Two 8-bit pixels pad to a 4-byte row, so row r begins at memory[r * 4]. The top row of
        // the picture is row 0 for height -4 and row 3 for height 4.
        int row = height < 0 ? 0 : 3;
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(memory[r * 4], r == row ? 7 : 0) << height << " row " << r;
        }
        // The DC goes first: a bitmap still selected into a DC can't be deleted.
        DeleteDC(dc);
        DeleteObject(bmp);
    }
}

TEST_F(PlatformDib, RefusesFormatsItDoesNotDescribe) {
    // Creates a section from its own copy of the header and reports whether it was turned down
    // with ERROR_INVALID_PARAMETER. `bits` starts non-null so the check proves that a failing call
    // clears the caller's pointer instead of leaving it as it was.
    auto refused = [](Info info, HANDLE section = nullptr) {
        void* bits = reinterpret_cast<void*>(1);
        HBITMAP bmp = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, section, 0);
        EXPECT_EQ(bits, nullptr);
        // Should a bad format be accepted, the bitmap is still freed, so one failure doesn't leave
        // an object behind.
        if (bmp != nullptr) DeleteObject(bmp);
        return bmp == nullptr && GetLastError() == ERROR_INVALID_PARAMETER;
    };
    EXPECT_TRUE(refused(dibInfo(0, 4, 32)));
    EXPECT_TRUE(refused(dibInfo(4, 0, 32)));
    EXPECT_TRUE(refused(dibInfo(4, 4, 12)));
    // Channel masks are accepted for 16 and 32 bits only; 24 and 8 bits with BI_BITFIELDS are
    // refused even before the mask values matter.
    EXPECT_TRUE(refused(dibInfo(4, 4, 24, BI_BITFIELDS)));
    EXPECT_TRUE(refused(dibInfo(4, 4, 8, BI_BITFIELDS)));
    Info planes = dibInfo(4, 4, 32);
    planes.h.biPlanes = 2;
    EXPECT_TRUE(refused(planes));
    // The red mask covers bits 11 to 15 and the green mask bits 5 to 11, so both claim bit 11
    // (0x0800).
    Info overlap = dibInfo(4, 4, 16, BI_BITFIELDS);
    overlap.masks()[0] = 0xF800;
    overlap.masks()[1] = 0x0FE0;
    overlap.masks()[2] = 0x001F;
    EXPECT_TRUE(refused(overlap));
    // These masks don't overlap, but red is bits 12 to 15 and 20 to 23 with a hole between them. A
    // channel has to be one unbroken run of bits.
    Info gap = dibInfo(4, 4, 32, BI_BITFIELDS);
    gap.masks()[0] = 0xF0F000;
    gap.masks()[1] = 0x0000F0;
    gap.masks()[2] = 0x00000F;
    EXPECT_TRUE(refused(gap));
    // The header is good here; it is the non-null section handle that is refused.
    EXPECT_TRUE(refused(dibInfo(4, 4, 32), reinterpret_cast<HANDLE>(8)));
    // 65536 x 65536 pixels of 4 bytes are 2^34 bytes, more than a 32-bit size can hold. Only the
    // null result is checked, not the error code.
    Info huge = dibInfo(65536, 65536, 32);
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, huge.get(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

struct DisplayCase {
    pxhost::DisplayFormat format;
    int bits;
    DWORD compression;
    // Red, green and blue masks expected from the second GetDIBits query. They aren't compared
    // when `palette` is set.
    DWORD masks[3];
    bool palette;
};

class DisplayQuery : public testing::TestWithParam<DisplayCase> {
protected:
    void TearDown() override { pxhost::setDisplayFormat(pxhost::DisplayFormat::TrueColour32); }
};

// What a canvas reads of the display: capabilities and the two-step
// GetDIBits query on a compatible bitmap.
TEST_P(DisplayQuery, ReportsTheDisplayFormat) {
    const DisplayCase c = GetParam();
    // The format is switched before the DCs and the bitmap are made, so all of them are created
    // under the display being tested.
    pxhost::setDisplayFormat(c.format);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    // A memory DC made from a null DC has to report the same capabilities as the screen it stands
    // in for.
    for (HDC dc : {screen, memory}) {
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        int caps = GetDeviceCaps(dc, RASTERCAPS);
        EXPECT_NE(caps & RC_DI_BITMAP, 0);
        EXPECT_EQ((caps & RC_PALETTE) != 0, c.palette);
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.palette ? 256 : 0);
    }
    PALETTEENTRY system[256];
    // The return value counts entries; a display without a palette has none and answers 0.
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, system), c.palette ? 256u : 0u);

    HBITMAP bmp = CreateCompatibleBitmap(screen, 1, 1);
    ASSERT_NE(bmp, nullptr);
    // An 8-bit display is asked for palette indices, the deeper ones for masks.
    UINT usage = c.bits <= 8 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    Info info;
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    // biBitCount is still zero, which makes this first call describe the bitmap in the header
    // only. The same structure, now with its depth filled in, goes into the second call, which
    // adds the masks or the table. The two calls can't be swapped or merged.
    ASSERT_NE(GetDIBits(screen, bmp, 0, 1, nullptr, info.get(), usage), 0);
    EXPECT_EQ(info.h.biBitCount, c.bits);
    EXPECT_EQ(info.h.biCompression, c.compression);
    EXPECT_EQ(info.h.biWidth, 1);
    EXPECT_EQ(info.h.biHeight, 1);
    EXPECT_EQ(info.h.biPlanes, 1);
    EXPECT_EQ(info.masks()[0], 0u);  // the first query leaves the colours alone
    ASSERT_NE(GetDIBits(screen, bmp, 0, 1, nullptr, info.get(), usage), 0);
    if (c.palette) {
        // A bitmap compatible with a palette display uses the system palette directly, so index i
        // stands for system entry i.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(info.indices()[i], i);
        // The copy keeps the completed header, and asking for DIB_RGB_COLORS overwrites its
        // indices with real colours, which must equal the system palette.
        Info rgb = info;
        ASSERT_NE(GetDIBits(screen, bmp, 0, 1, nullptr, rgb.get(), DIB_RGB_COLORS), 0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(rgb.colours[i].rgbRed, system[i].peRed) << i;
            ASSERT_EQ(rgb.colours[i].rgbGreen, system[i].peGreen) << i;
            ASSERT_EQ(rgb.colours[i].rgbBlue, system[i].peBlue) << i;
        }
        // The static colours: black first, white last.
        EXPECT_EQ(system[0].peRed | system[0].peGreen | system[0].peBlue, 0);
        // The AND of the channels is 255 only if all three are 255, just as the OR above is 0 only
        // if all three are 0.
        EXPECT_EQ(system[255].peRed & system[255].peGreen & system[255].peBlue, 255);
    } else {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(info.masks()[i], c.masks[i]) << i;
    }
    DeleteObject(bmp);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayQuery,
    testing::Values(
        DisplayCase{pxhost::DisplayFormat::TrueColour32, 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}, false},
        DisplayCase{pxhost::DisplayFormat::HighColour16, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false},
        DisplayCase{pxhost::DisplayFormat::Palette8, 8, BI_RGB, {0, 0, 0}, true}));

TEST_F(PlatformDib, ColourTableCallsCountWhatTheySet) {
    HDC dc = CreateCompatibleDC(nullptr);
    RGBQUAD table[256];
    // Each channel follows its own formula, so swapped channels or shifted entries show up: entry
    // 100 is blue 100, green 155, red 50.
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    Info eight = dibInfo(4, -4, 8);
    // The pointer for the pixel address may be null when the caller doesn't need it.
    HBITMAP indexed = CreateDIBSection(dc, eight.get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
    Info thirtyTwo = dibInfo(4, -4, 32);
    HBITMAP rgb = CreateDIBSection(dc, thirtyTwo.get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
    HGDIOBJ stock = SelectObject(dc, indexed);
    EXPECT_EQ(SetDIBColorTable(dc, 0, 256, table), 256u);
    // Entries 250 to 255 are the last six, so a request for ten is cut short and the count says
    // so. A start at 256 leaves nothing to set.
    EXPECT_EQ(SetDIBColorTable(dc, 250, 10, table), 6u);
    EXPECT_EQ(SetDIBColorTable(dc, 256, 1, table), 0u);
    RGBQUAD back[256];
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, back), 256u);
    EXPECT_EQ(back[100].rgbBlue, 100);
    EXPECT_EQ(back[251].rgbBlue, 1);  // entry 1 of the second call
    SelectObject(dc, rgb);
    // A 32-bit bitmap has no colour table, so the call sets nothing and returns 0.
    EXPECT_EQ(SetDIBColorTable(dc, 0, 256, table), 0u);
    // Both bitmaps must be out of the DC before they can be deleted.
    SelectObject(dc, stock);
    DeleteObject(indexed);
    DeleteObject(rgb);
    DeleteDC(dc);
}

TEST_F(PlatformDib, PaletteIndicesTakeTheSelectedPalette) {
    const ThreeEntries logical = logicalPalette({10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0});
    HPALETTE pal = CreatePalette(&logical.header);
    ASSERT_NE(pal, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // The palette has to be in the DC before CreateDIBSection, which looks the indices up in the
    // palette of the DC it is given. A new DC starts with the stock palette.
    HPALETTE previous = SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(previous, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
    Info info = dibInfo(1, 1, 4);
    // Only four of the sixteen entries are supplied. The table still reads back with 16, and entry
    // 4, the first one past them, is black.
    info.h.biClrUsed = 4;
    info.indices()[0] = 2;
    info.indices()[1] = 0;
    info.indices()[2] = 1;
    info.indices()[3] = 4;  // past the end: wraps to entry 1
    HBITMAP bmp = CreateDIBSection(dc, info.get(), DIB_PAL_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ stock = SelectObject(dc, bmp);
    RGBQUAD table[16];
    ASSERT_EQ(GetDIBColorTable(dc, 0, 16, table), 16u);
    // Table entry 0 holds index 2 and so becomes {70, 80, 90}; entry 1 holds index 0, entry 2
    // index 1. Index 4 in a palette of three is 4 % 3 = 1, whose red is 40.
    EXPECT_EQ(table[0].rgbRed, 70);
    EXPECT_EQ(table[1].rgbGreen, 20);
    EXPECT_EQ(table[2].rgbBlue, 60);
    EXPECT_EQ(table[3].rgbRed, 40);
    EXPECT_EQ(table[4].rgbRed | table[4].rgbGreen | table[4].rgbBlue, 0);
    // A selected palette is not deleted; the stock one never is.
    EXPECT_FALSE(DeleteObject(pal));
    // Putting the old palette back releases `pal`, which is why the same DeleteObject succeeds on
    // the next line.
    EXPECT_EQ(SelectPalette(dc, previous, FALSE), pal);
    EXPECT_TRUE(DeleteObject(pal));
    // Deleting a stock object answers TRUE but does nothing; the type query after it shows that
    // the palette is still there.
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_PALETTE)));
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), DWORD(OBJ_PAL));
    SelectObject(dc, stock);
    DeleteObject(bmp);
    DeleteDC(dc);
    LOGPALETTE wrongVersion = logical.header;
    wrongVersion.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&wrongVersion), nullptr);
}

TEST_F(PlatformDib, SelectionFollowsWin32Rules) {
    // Counts are compared with this starting point rather than with zero, since other objects may
    // be alive already.
    pxhost::LiveObjects before = pxhost::liveObjects();
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(a);
    HBITMAP one = CreateCompatibleBitmap(nullptr, 4, 4);
    HBITMAP two = CreateCompatibleBitmap(nullptr, 4, 4);
    // SelectObject returns what it displaced. Here that is the DC's initial bitmap, kept so that
    // it can be put back later.
    HGDIOBJ stock = SelectObject(a, one);
    ASSERT_NE(stock, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(stock, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);  // a new memory DC holds a 1 x 1 monochrome bitmap
    EXPECT_EQ(info.bmWidth, 1);
    // `one` is now free again, which lets it be selected a second time further down.
    EXPECT_EQ(SelectObject(a, two), one);
    // The failed selection must leave `b` as it was and `two` in `a`, as the current-object check
    // confirms.
    EXPECT_EQ(SelectObject(b, two), nullptr);  // in one DC at a time
    EXPECT_FALSE(DeleteObject(two));           // still selected
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), two);
    EXPECT_EQ(SelectObject(a, stock), two);
    EXPECT_TRUE(DeleteObject(two));
    EXPECT_EQ(SelectObject(a, two), nullptr);  // deleted
    // A region selects as the clip and answers with its kind.
    HRGN clip = CreateRectRgn(0, 0, 2, 2);
    SelectObject(a, one);
    EXPECT_EQ(SelectObject(a, clip), reinterpret_cast<HGDIOBJ>(SIMPLEREGION));
    // Deleting a DC leaves its bitmap to its owner.
    EXPECT_TRUE(DeleteDC(a));
    // `one` was still selected when its DC was deleted. Deleting the DC ends the selection, so the
    // bitmap can go now.
    EXPECT_TRUE(DeleteObject(one));
    EXPECT_TRUE(DeleteObject(clip));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(b));
    pxhost::LiveObjects after = pxhost::liveObjects();
    // Equal counts also show that the refused and repeated deletions above upset nothing.
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.regions, before.regions);
}

// Background colour, stretch mode, brush origin, graphics mode, transform and
// clip: each DC has its own, each DC starts with the defaults, and every
// setter answers with what it replaced.
TEST_F(PlatformDib, EveryDcKeepsItsOwnDrawingState) {
    HWND window = pxhost::createWindow(4, 4);
    HDC changed = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    HRGN clip = CreateRectRgn(0, 0, 2, 2);
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    // Maps x to 3 - y and y to x, a quarter turn: (0, 0) goes to (3, 0) and (1, 2) to (1, 1).
    const XFORM quarter{0, 1, -1, 0, 3, 0};

    EXPECT_EQ(SetBkColor(changed, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(changed, RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(SetStretchBltMode(changed, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(changed, COLORONCOLOR), HALFTONE);
    // HALFTONE + 1 is no stretch mode. The call answers 0 and the mode stays COLORONCOLOR, which
    // the read near the end of the test confirms.
    EXPECT_EQ(SetStretchBltMode(changed, HALFTONE + 1), 0);
    // Starting from -1 shows that the zeros are written by the call and weren't there before.
    POINT previous{-1, -1};
    ASSERT_TRUE(SetBrushOrgEx(changed, 3, 4, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    ASSERT_TRUE(SetBrushOrgEx(changed, 5, 6, &previous));
    EXPECT_EQ(previous.x, 3);
    EXPECT_EQ(previous.y, 4);
    // Advanced mode has to be on before SetWorldTransform, which GDI refuses in compatible mode.
    EXPECT_EQ(SetGraphicsMode(changed, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(changed, &quarter));
    EXPECT_EQ(SelectClipRgn(changed, clip), SIMPLEREGION);

    // This DC is obtained after `changed` was altered and `other` was created before, so state
    // leaking either way in time would be seen.
    HDC fromWindow = GetDC(window);
    for (HDC dc : {other, fromWindow}) {
        EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
        EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
        POINT origin{-1, -1};
        ASSERT_TRUE(GetBrushOrgEx(dc, &origin));
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE);
        XFORM t{};
        ASSERT_TRUE(GetWorldTransform(dc, &t));
        EXPECT_EQ(std::vector<float>({t.eM11, t.eM12, t.eM21, t.eM22, t.eDx, t.eDy}),
                  (std::vector<float>{1, 0, 0, 1, 0, 0}));
        // 0 means the DC has no clip region of its own; for `changed`, which has one, the answer
        // below is 1.
        EXPECT_EQ(GetClipRgn(dc, probe), 0);
    }
    // A window DC changed and released does not pass its state to the next one.
    SetBkColor(fromWindow, RGB(7, 8, 9));
    ReleaseDC(window, fromWindow);
    fromWindow = GetDC(window);
    EXPECT_EQ(GetBkColor(fromWindow), RGB(255, 255, 255));
    ReleaseDC(window, fromWindow);

    // Read last, after the other DCs were used, released and reacquired: none of that may have
    // touched the values set at the start.
    EXPECT_EQ(GetBkColor(changed), RGB(4, 5, 6));
    EXPECT_EQ(GetStretchBltMode(changed), COLORONCOLOR);
    XFORM t{};
    ASSERT_TRUE(GetWorldTransform(changed, &t));
    EXPECT_EQ(std::vector<float>({t.eM11, t.eM12, t.eM21, t.eM22, t.eDx, t.eDy}),
              (std::vector<float>{0, 1, -1, 0, 3, 0}));
    EXPECT_EQ(GetClipRgn(changed, probe), 1);

    for (HRGN r : {clip, probe}) DeleteObject(r);
    DeleteDC(changed);
    DeleteDC(other);
    pxhost::destroyWindow(window);
}

TEST_F(PlatformDib, CompatibleBitmapsFollowTheirDc) {
    HDC dc = CreateCompatibleDC(nullptr);
    auto bitsOf = [](HBITMAP bmp) {
        BITMAP b{};
        GetObjectA(bmp, sizeof b, &b);
        return int(b.bmBitsPixel);
    };
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);  // like the stock bitmap it holds
    EXPECT_EQ(bitsOf(mono), 1);
    // A null DC stands for the display, here the 32-bit format that TearDown restores.
    HBITMAP display = CreateCompatibleBitmap(nullptr, 8, 8);
    EXPECT_EQ(bitsOf(display), 32);
    // With a null buffer the answer is the size needed: that of a BITMAP, not a DIBSECTION, for a
    // bitmap that isn't a DIB section.
    EXPECT_EQ(GetObjectA(display, 0, nullptr), int(sizeof(BITMAP)));
    Info info = dibInfo(8, -8, 16, BI_BITFIELDS);
    // 5-5-5 masks. Red is 0x7C00 here against 0xF800 on the 16-bit display, so the mask check
    // below tells a copy of this DIB's layout from a display format.
    info.masks()[0] = 0x7C00;
    info.masks()[1] = 0x03E0;
    info.masks()[2] = 0x001F;
    HBITMAP dib = CreateDIBSection(dc, info.get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
    HGDIOBJ stock = SelectObject(dc, dib);
    // With a DIB section selected, the compatible bitmap is a DIB section too, with the same depth
    // and masks, so GetObjectA can fill a whole DIBSECTION.
    HBITMAP likeDib = CreateCompatibleBitmap(dc, 3, 3);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(likeDib, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biBitCount, 16);
    EXPECT_EQ(ds.dsBitfields[0], 0x7C00u);
    // A zero dimension still yields a bitmap, of one bit per pixel, whereas a negative one is
    // refused.
    HBITMAP empty = CreateCompatibleBitmap(nullptr, 0, 5);
    EXPECT_EQ(bitsOf(empty), 1);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, -1, 5), nullptr);
    SelectObject(dc, stock);
    for (HBITMAP b : {mono, display, dib, likeDib, empty}) EXPECT_TRUE(DeleteObject(b));
    DeleteDC(dc);
}

// GetDIBits with a buffer converts and orders rows as the header asks.
TEST_F(PlatformDib, GetDIBitsCopiesRowsInTheRequestedLayout) {
    Info src = dibInfo(2, -3, 32);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, src.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<DWORD*>(bits);
    // The shift by 0, 8 or 16 moves 0xF8 from red to green to blue as i counts up. With two pixels
    // to a row the picture reads red, green; blue, red; green, blue, so no two rows are alike and
    // a wrong row order can't pass.
    for (int i = 0; i < 6; ++i) px[i] = 0x00F80000u >> (i % 3 * 8);  // red, green, blue rows
    HDC dc = GetDC(nullptr);
    Info out = dibInfo(2, 3, 16);  // bottom-up 5-5-5
    // Two 16-bit pixels are exactly 4 bytes, so the rows need no padding and a plain array matches
    // the DIB layout.
    WORD got[3][2];
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 3, got, out.get(), DIB_RGB_COLORS), 3);
    // Scan line 0 of a bottom-up answer is the bottom row.
    const WORD bottomUp[3][2] = {{0x03E0, 0x001F}, {0x001F, 0x7C00}, {0x7C00, 0x03E0}};
    // 0xF8 cut to five bits is 31, hence 0x7C00 for red, 0x03E0 for green and 0x001F for blue. The
    // first row received is the bottom one: green, blue.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) EXPECT_EQ(got[r][c], bottomUp[r][c]) << r << "," << c;
    }
    Info part = dibInfo(2, -3, 16);
    WORD two[2][2];
    EXPECT_EQ(GetDIBits(dc, bmp, 1, 5, two, part.get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(two[0][0], 0x001F);  // rows 1 and 2 of the top-down picture
    EXPECT_EQ(two[1][0], 0x03E0);
    // The requested width must equal the bitmap's; there is no scaling, and 0 lines are copied.
    Info wrongWidth = dibInfo(3, 3, 16);
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 3, got, wrongWidth.get(), DIB_RGB_COLORS), 0);
    ReleaseDC(nullptr, dc);
    DeleteObject(bmp);
}

// Asked for an indexed format the bitmap does not have, GetDIBits reports a
// synthesised table: black and white, or the 16 VGA colours.
TEST_F(PlatformDib, SynthesisedTablesForOtherDepths) {
    HDC dc = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
    Info mono = dibInfo(2, 2, 1);
    // The depth is set and the buffer null, so the call fills in the header and table without
    // converting pixels.
    ASSERT_NE(GetDIBits(dc, bmp, 0, 2, nullptr, mono.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(mono.colours[0].rgbRed | mono.colours[0].rgbGreen | mono.colours[0].rgbBlue, 0);
    EXPECT_EQ(mono.colours[1].rgbRed & mono.colours[1].rgbGreen & mono.colours[1].rgbBlue, 255);
    Info vga = dibInfo(2, 2, 4);
    ASSERT_NE(GetDIBits(dc, bmp, 0, 2, nullptr, vga.get(), DIB_RGB_COLORS), 0);
    // Three samples of the VGA order: entry 1 is dark red (0x80), 7 is light grey (0xC0), 12 is
    // bright blue.
    EXPECT_EQ(vga.colours[1].rgbRed, 0x80);
    EXPECT_EQ(vga.colours[7].rgbGreen, 0xC0);
    EXPECT_EQ(vga.colours[12].rgbBlue, 0xFF);
    EXPECT_EQ(vga.colours[12].rgbRed, 0);
    // Two 4-bit pixels fit in one byte, padded to 4 bytes a row, times two rows.
    EXPECT_EQ(vga.h.biSizeImage, 8u);
    DeleteObject(bmp);
    ReleaseDC(nullptr, dc);
}

TEST_F(PlatformDib, RealisingAPaletteFillsTheFreeSystemEntries) {
    pxhost::setDisplayFormat(pxhost::DisplayFormat::Palette8);
    // White is a static colour: it is not placed again.
    const ThreeEntries logical = logicalPalette({1, 2, 3, 0}, {255, 255, 255, 0}, {4, 5, 6, 0});
    HPALETTE pal = CreatePalette(&logical.header);
    HDC dc = GetDC(nullptr);
    SelectPalette(dc, pal, FALSE);
    // Counts the system entries that changed: the two colours besides white.
    EXPECT_EQ(RealizePalette(dc), 2u);
    PALETTEENTRY system[256];
    GetSystemPaletteEntries(dc, 0, 256, system);
    // The static colours take up the first ten and last ten of the 256 entries, so free ones start
    // at 10. {1, 2, 3} lands there and {4, 5, 6} in 11, with no slot left empty for white.
    EXPECT_EQ(system[10].peRed, 1);
    EXPECT_EQ(system[11].peBlue, 6);
    SelectPalette(dc, pal, TRUE);
    EXPECT_EQ(RealizePalette(dc), 0u);  // a background palette maps onto what is there
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(DeleteObject(pal));  // the released DC let go of it
}

}  // namespace
