// Blits, fills, clipping and world transforms of the POSIX graphics layer,
// against per-pixel references computed here from the documented formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dib_surface.h"
#include "posix/host.h"
#include "win32.h"

namespace {

// Channels are 8-bit values, 0 to 255, held as int so that differences, sums and averages of them
// cannot wrap. The defaulted comparison is what std::find uses in infoOf to keep colour table
// entries distinct.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A pixel format as a DIB describes it.
struct Format {
    // Becomes part of the generated test names, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    int bits;
    DWORD compression;
    // Unused for depths up to 8 bits, whose pixels index a colour table. For BI_RGB formats the
    // masks serve only the conversions in Dib, because infoOf writes them into the header for
    // BI_BITFIELDS alone.
    DWORD masks[3];  // red, green, blue
};

// Tests pick formats by position in this array: 2 is the 8-bit table format, 5 is 5-6-5, 6 is 24
// bits and 7 is plain 32 bits. A new format therefore belongs at the end, and reordering changes
// what the numbered lists below cover.
const Format kFormats[] = {
    {"1", 1, BI_RGB, {}},
    {"4", 4, BI_RGB, {}},
    {"8", 8, BI_RGB, {}},
    {"555", 16, BI_RGB, {0x7C00, 0x03E0, 0x001F}},
    {"555bf", 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
    {"565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {"24", 24, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"32", 32, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"32rgb", 32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}},
};

// n bits widen to 8 by repeating their top bits; 8 bits reduce by keeping the top.
int widen(unsigned v, int n) { return n >= 8 ? int(v) : int((v << (8 - n)) | (v >> (2 * n - 8))); }

// Windows' stepping along one axis of a stretch (not HALFTONE), step by step
// as it draws a line from (0, 0) to (m, n) and decides each step at the
// midpoint: the source pixel of each of the n destination pixels. Shrinking,
// a row keeps the last pixel of each group (and a one-pixel row is shrunk
// from one pixel fewer), the rows keep the first of each group.
std::vector<int> steppedPicks(int m, int n, bool across) {
    // Both m and n must be positive: n sizes the vector, and callers filter out empty rectangles
    // before they get here.
    std::vector<int> picks(std::size_t(n), 0);
    if (m <= n) {
        // Enlarging, or equal sizes: each destination pixel records the current source pixel, then
        // the error term decides whether the source moves on. For 3 onto 8 the error starts at 9 -
        // 16 = -7 and the picks come out as 0 0 0 1 1 2 2 2. For 4 onto 6 it starts at 0, which is
        // not above zero, and the picks are 0 0 1 2 2 3.
        int error = 3 * m - 2 * n;
        for (int i = 0, u = 0; i < n; ++i) {
            picks[std::size_t(i)] = u;
            // A step happens only above zero, so an error of exactly 0 stays on the same source
            // pixel. When m equals n the error starts at n and the step adds nothing to it, which
            // gives each pixel its own source.
            if (error > 0) {
                ++u;
                error += 2 * m - 2 * n;
            } else {
                error += 2 * m;
            }
        }
        return picks;
    }
    // Three columns onto one are thus stepped as two and pick column 1, where stepping all three
    // would pick column 2. Here m is at least 2, so at least one source pixel remains.
    if (across && n == 1) --m;
    // Shrinking swaps the roles: the loop walks the source, and the error decides when the
    // destination moves on. For 5 onto 2 the groups are 0 1 2 and 3 4, so a row picks 2 and 4
    // while the rows pick 0 and 3.
    int error = 3 * n - 2 * m;
    bool first = true;
    for (int u = 0, d = 0; u < m && d < n; ++u) {
        // Across a row each source pixel overwrites the one before it in the group, so the last
        // one stays. Down the rows only the pixel that opens a group is stored.
        if (across || first) picks[std::size_t(d)] = u;
        first = error > 0;
        if (error > 0) {
            ++d;
            error += 2 * n - 2 * m;
        } else {
            error += 2 * n;
        }
    }
    return picks;
}
// The zero check is needed because __builtin_ctz has no defined result for 0.
int shiftOf(DWORD mask) { return mask == 0 ? 0 : __builtin_ctz(mask); }
// Counting the set bits gives the channel's width, as each mask is one unbroken run: 0x07E0 has 6.
int widthOf(DWORD mask) { return __builtin_popcount(mask); }

// The header of a DIB of format f, its colour table (if any) distinct random
// colours, so that a colour names one entry; those colours go into table.
std::vector<BYTE> infoOf(const Format& f, int width, int height, bool topDown, unsigned seed, std::vector<Rgb>& table) {
    // Space for 256 table entries is reserved at every depth, so the pointer arithmetic below fits
    // all formats. The vector starts zeroed, which leaves the header fields not set here at 0.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    // A negative height is how a DIB header says that its first row in memory is the top one.
    h->biHeight = topDown ? -height : height;
    h->biPlanes = 1;
    h->biBitCount = WORD(f.bits);
    h->biCompression = f.compression;
    auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    // With BI_BITFIELDS the three DWORD masks, 12 bytes, stand right after the header, in the
    // place where a colour table would begin.
    if (f.compression == BI_BITFIELDS) std::memcpy(colours, f.masks, 12);
    std::mt19937 rng(seed);
    for (int i = 0; i < (f.bits <= 8 ? 1 << f.bits : 0); ++i) {
        Rgb c;
        // Drawn again until new. A duplicate would make rawOf's answer ambiguous: the colour of
        // the higher entry would map back to the lower one.
        do {
            c = Rgb{int(rng() & 0xFF), int(rng() & 0xFF), int(rng() & 0xFF)};
        } while (std::find(table.begin(), table.end(), c) != table.end());
        table.push_back(c);
        // RGBQUAD stores blue first, so the channels are named one by one instead of being copied
        // in order.
        colours[i] = RGBQUAD{BYTE(c.b), BYTE(c.g), BYTE(c.r), 0};
    }
    return info;
}

// A DIB section in its own memory DC, read and written here byte by byte.
class Dib {
public:
    // Members are initialised in the order of their declaration, whatever this list says. infoOf
    // fills m_table while producing m_info, m_surface is made from m_info, and m_bits is asked of
    // m_surface, so each has to be declared after the one it needs.
    Dib(const Format& f, int width, int height, bool topDown, unsigned seed)
        : m_format(f),
          m_width(width),
          m_height(height),
          m_topDown(topDown),
          m_info(infoOf(f, width, height, topDown, seed, m_table)),
          m_surface(reinterpret_cast<const BITMAPINFO*>(m_info.data())),
          m_bits(m_surface.bits()),
          m_stride((f.bits * width + 31) / 32 * 4) {}

    HDC dc() const { return m_surface.dc(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const Format& format() const { return m_format; }

    // Reads the stored value of pixel (x, y), with y counted from the top in both row orders: in a
    // bottom-up surface 5 rows high, y = 0 is row 4 in memory. Coordinates are not checked, so
    // callers stay inside the surface.
    unsigned raw(int x, int y) const {
        const BYTE* row = m_bits + std::size_t(m_topDown ? y : m_height - 1 - y) * std::size_t(m_stride);
        switch (m_format.bits) {
        // The leftmost pixel sits in the highest bit of its byte, and likewise in the upper half
        // of the byte at 4 bits. Pixel 10 of a 1-bit row is bit 5 of byte 1.
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
        case 8: return row[x];
        case 16: return row[2 * x] | row[2 * x + 1] << 8;
        case 24: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
        // The top byte is made unsigned before the shift, since a BYTE promotes to int and 24
        // places would push its high bit into the sign.
        default: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | unsigned(row[4 * x + 3]) << 24;
        }
    }
    // Counterpart of raw, with the same row and bit order. Below 8 bits it rewrites one byte that
    // other pixels share, so their bits are masked out and kept.
    void setRaw(int x, int y, unsigned v) {
        BYTE* row = m_bits + std::size_t(m_topDown ? y : m_height - 1 - y) * std::size_t(m_stride);
        switch (m_format.bits) {
        case 1: row[x / 8] = BYTE((row[x / 8] & ~(0x80 >> x % 8)) | (v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] = BYTE(x % 2 ? (row[x / 2] & 0xF0) | (v & 15) : (row[x / 2] & 15) | v << 4); break;
        case 8: row[x] = BYTE(v); break;
        default:
            // Low byte first, matching the order in which raw puts the bytes together. Bits of v
            // beyond the pixel's width are dropped.
            for (int i = 0; i < m_format.bits / 8; ++i) row[m_format.bits / 8 * x + i] = BYTE(v >> 8 * i);
        }
    }
    // Random values that the format can hold (the spare byte of 32 bits zero).
    void randomise(unsigned seed) {
        // The generator is seeded here, so one seed gives one sequence of values for a given size
        // and format.
        std::mt19937 rng(seed);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                unsigned v = rng();
                // 32 bits are left out because shifting a 32-bit 1 by 32 places is undefined.
                if (m_format.bits < 32) v &= (1u << m_format.bits) - 1;
                // Bit 15 belongs to no channel in the 5-5-5 formats. The tests compare raw values
                // and rawOf never sets that bit, so a random 1 there could not survive the
                // comparison of a copy. The spare byte of 32-bit pixels is cleared for the same
                // reason.
                if (m_format.bits == 16 && m_format.masks[0] == 0x7C00) v &= 0x7FFF;
                if (m_format.bits == 32) v &= 0xFFFFFF;
                setRaw(x, y, v);
            }
        }
    }
    // Turns a raw value into 8-bit channels: a table lookup up to 8 bits, otherwise each masked
    // field widened. A red field of 31 in 5 bits becomes 248 | 7 = 255, so full intensity stays
    // full. The table is the one built with the header, and later changes to the DC's table do not
    // reach it.
    Rgb colour(unsigned raw) const {
        if (m_format.bits <= 8) return m_table[raw];
        const DWORD* m = m_format.masks;
        return Rgb{widen((raw & m[0]) >> shiftOf(m[0]), widthOf(m[0])), widen((raw & m[1]) >> shiftOf(m[1]), widthOf(m[1])),
                   widen((raw & m[2]) >> shiftOf(m[2]), widthOf(m[2]))};
    }
    // The raw value that a blit is expected to store for a colour: the nearest table entry by
    // squared distance, or each channel cut to its top bits. Red 200 in 5-5-5 is 200 >> 3 = 25,
    // shifted to 0x6400.
    unsigned rawOf(Rgb c) const {
        if (m_format.bits <= 8) {
            unsigned best = 0;
            long bestDistance = LONG_MAX;
            for (unsigned i = 0; i < m_table.size(); ++i) {
                long d = long(c.r - m_table[i].r) * (c.r - m_table[i].r) + long(c.g - m_table[i].g) * (c.g - m_table[i].g) +
                         long(c.b - m_table[i].b) * (c.b - m_table[i].b);
                // The strict comparison gives a tie to the lowest index.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            return best;
        }
        const DWORD* m = m_format.masks;
        auto part = [](int v, DWORD mask) { return (unsigned(v) >> (8 - widthOf(mask))) << shiftOf(mask); };
        return part(c.r, m[0]) | part(c.g, m[1]) | part(c.b, m[2]);
    }
    Rgb colourAt(int x, int y) const { return colour(raw(x, y)); }
    // Row by row from the top, in either memory order, so that pixel (x, y) is element y * width +
    // x. The tests index their saved copies this way.
    std::vector<unsigned> snapshot() const {
        std::vector<unsigned> s;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) s.push_back(raw(x, y));
        }
        return s;
    }

private:
    Format m_format;
    int m_width;
    int m_height;
    bool m_topDown;
    std::vector<Rgb> m_table;  // filled while the header is built, so before it
    std::vector<BYTE> m_info;
    // Supplies the DC and the pixel memory that m_bits points into, so m_bits is of use only as
    // long as this member lives.
    pxtest::DibSurface m_surface;
    BYTE* m_bits;
    // Bytes per row, rounded up to a multiple of four as DIB rows are: 7 pixels of 24 bits need 21
    // bytes and take 24.
    int m_stride;
};

// Every destination pixel: from the source where `from` says, else unchanged.
template <class From>
void expectPixels(const Dib& dst, const std::vector<unsigned>& before, const Dib& src, From from, const std::string& what) {
    for (int y = 0; y < dst.height(); ++y) {
        for (int x = 0; x < dst.width(); ++x) {
            // Left unset here: `from` must assign both whenever it returns true, and they are not
            // read when it returns false.
            int sx, sy;
            unsigned expected = before[std::size_t(y * dst.width() + x)];
            // The source is read now, after the operation, so src has to be a surface that the
            // operation did not write. Blits within one surface need a snapshot instead.
            if (from(x, y, sx, sy)) expected = dst.rawOf(src.colourAt(sx, sy));
            // A fatal assertion leaves only this helper, so the calling test carries on with its
            // next statement.
            ASSERT_EQ(dst.raw(x, y), expected) << what << " at " << x << "," << y;
        }
    }
}

// The parameter is a pair of positions in kFormats, source first. Combining the whole table with
// itself also covers copies between equal formats.
class FormatPair : public testing::TestWithParam<std::tuple<int, int>> {};

// Compares a plain copy with the conversion model. Source and destination always have opposite row
// orders, so a blit that ignored either order would show up as flipped rows.
TEST_P(FormatPair, BitBltConvertsEveryPixel) {
    const Format& sf = kFormats[std::get<0>(GetParam())];
    const Format& df = kFormats[std::get<1>(GetParam())];
    for (bool srcTopDown : {true, false}) {
        Dib src(sf, 7, 5, srcTopDown, 11);
        Dib dst(df, 9, 6, !srcTopDown, 23);
        src.randomise(5);
        dst.randomise(6);
        // Has to be taken after randomise and before the blit, as it supplies the expected value
        // of every pixel the blit should leave alone.
        std::vector<unsigned> before = dst.snapshot();
        // The source rectangle runs one column past the source's right edge.
        ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 6, 4, src.dc(), 2, 1, SRCCOPY));
        std::string what = std::string(sf.name) + "->" + df.name;
        // Destination column 6 would read source column 6 - 1 + 2 = 7, one past the last, so the
        // final test on sx expects that column to keep its old value.
        expectPixels(dst, before, src, [](int x, int y, int& sx, int& sy) {
            sx = x - 1 + 2;
            sy = y - 1 + 1;
            return x >= 1 && x < 7 && y >= 1 && y < 5 && sx < 7;
        }, what);
    }
}

// Uses the same stepping model for both axes. The columns should read source 0 0 0 1 1 2 2 2,
// offset by the rectangle's left edge at 1, and the rows 0 0 1 2 2 3.
TEST_P(FormatPair, StretchBltColorOnColorStepsAsWindows) {
    const Format& sf = kFormats[std::get<0>(GetParam())];
    const Format& df = kFormats[std::get<1>(GetParam())];
    Dib src(sf, 5, 4, true, 3);
    Dib dst(df, 12, 7, false, 4);
    src.randomise(7);
    dst.randomise(8);
    std::vector<unsigned> before = dst.snapshot();
    // Set explicitly because a fresh DC starts in BLACKONWHITE.
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    // 3 source columns onto 8, 4 rows onto 6.
    ASSERT_TRUE(StretchBlt(dst.dc(), 2, 1, 8, 6, src.dc(), 1, 0, 3, 4, SRCCOPY));
    const std::vector<int> columns = steppedPicks(3, 8, true);
    const std::vector<int> rows = steppedPicks(4, 6, false);
    expectPixels(dst, before, src, [&](int x, int y, int& sx, int& sy) {
        int i = x - 2, j = y - 1;
        if (i < 0 || i >= 8 || j < 0 || j >= 6) return false;
        sx = 1 + columns[std::size_t(i)];
        sy = rows[std::size_t(j)];
        return true;
    }, std::string(sf.name) + "->" + df.name);
}

// A shrink in BLACKONWHITE (the default mode) ANDs, in WHITEONBLACK ORs, the
// raw destination values of all the source pixels whose centres fall in a
// destination pixel.
TEST_P(FormatPair, StretchBltShrinkCombinesTheDroppedPixels) {
    const Format& sf = kFormats[std::get<0>(GetParam())];
    const Format& df = kFormats[std::get<1>(GetParam())];
    for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
        Dib src(sf, 9, 6, true, 3);
        Dib dst(df, 6, 5, true, 4);
        src.randomise(17);
        dst.randomise(18);
        std::vector<unsigned> before = dst.snapshot();
        // BLACKONWHITE is not set, so that the first pass runs on the DC's own default.
        if (mode == WHITEONBLACK) SetStretchBltMode(dst.dc(), mode);
        EXPECT_EQ(GetStretchBltMode(dst.dc()), mode);
        // 7 source columns onto 3, 5 rows onto 2, at (2, 1) from (1, 0).
        ASSERT_TRUE(StretchBlt(dst.dc(), 2, 1, 3, 2, src.dc(), 1, 0, 7, 5, SRCCOPY));
        std::vector<unsigned> expected = before;
        std::vector<bool> seen(expected.size(), false);
        for (int v = 0; v < 5; ++v) {
            for (int u = 0; u < 7; ++u) {
                // Integer form of the centre rule: the centre of source column u is (2u + 1) / 14
                // of the width, times 3 columns. Columns 0 and 1 give 0, columns 2 to 4 give 1,
                // and 5 and 6 give 2. In the same way rows 0 and 1 fall in the first destination
                // row and rows 2 to 4 in the second.
                const int x = 2 + (2 * u + 1) * 3 / 14;
                const int y = 1 + (2 * v + 1) * 2 / 10;
                unsigned& e = expected[std::size_t(y * dst.width() + x)];
                // Converted before combining: with a colour table it is the entry numbers that are
                // ANDed or ORed, not the colours.
                const unsigned raw = dst.rawOf(src.colourAt(1 + u, v));
                // The first source pixel of a group replaces the old destination value, which
                // takes no part in the combination.
                e = !seen[std::size_t(y * dst.width() + x)] ? raw : mode == BLACKONWHITE ? e & raw : e | raw;
                seen[std::size_t(y * dst.width() + x)] = true;
            }
        }
        EXPECT_EQ(dst.snapshot(), expected) << sf.name << "->" << df.name << " mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FormatPair,
                         testing::Combine(testing::Range(0, int(std::size(kFormats))),
                                          testing::Range(0, int(std::size(kFormats)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& row) {
                             // Gives names such as from565to24. They are unique because the names
                             // in kFormats are.
                             return std::string("from") + kFormats[std::get<0>(row.param)].name + "to" +
                                    kFormats[std::get<1>(row.param)].name;
                         });

// Within one surface the copy reads the source as it was before the blit.
class Overlap : public testing::TestWithParam<int> {};

// Copies a 6 x 6 square by two pixels in each of eight directions, so that source and destination
// share pixels. A copy in the wrong row or column order would read pixels it had already replaced.
TEST_P(Overlap, EveryDirectionCopiesTheOriginal) {
    const Format& f = kFormats[GetParam()];
    for (int dy = -2; dy <= 2; dy += 2) {
        for (int dx = -2; dx <= 2; dx += 2) {
            if (dx == 0 && dy == 0) continue;
            for (const auto& [clipped, topDown] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
                // The square starts at (4, 4) and moves by at most 2, so it stays within 2 to 12
                // on both axes and no part is cut off by the surface's edge.
                Dib s(f, 14, 13, topDown, 9);
                s.randomise(unsigned(dx * 7 + dy));
                std::vector<unsigned> before = s.snapshot();
                // Two bands with rows 6 and 7 left out. The gap crosses the destination for every
                // dy, so the clipped copy falls into separate pieces, and writing one must not
                // disturb what another still has to read.
                HRGN clip = CreateRectRgn(0, 0, 14, 6);
                HRGN more = CreateRectRgn(0, 8, 14, 13);
                CombineRgn(clip, clip, more, RGN_OR);
                if (clipped) SelectClipRgn(s.dc(), clip);
                ASSERT_TRUE(BitBlt(s.dc(), 4 + dx, 4 + dy, 6, 6, s.dc(), 4, 4, SRCCOPY));
                for (int y = 0; y < 13; ++y) {
                    for (int x = 0; x < 14; ++x) {
                        bool inside = x >= 4 + dx && x < 10 + dx && y >= 4 + dy && y < 10 + dy && (!clipped || y < 6 || y >= 8);
                        // Expected values come from the snapshot, because the source pixels in the
                        // surface itself may have been overwritten by now.
                        unsigned expected = inside ? before[std::size_t((y - dy) * 14 + x - dx)] : before[std::size_t(y * 14 + x)];
                        ASSERT_EQ(s.raw(x, y), expected) << f.name << " d=" << dx << "," << dy << " clipped " << clipped << " top-down " << topDown << " at " << x << "," << y;
                    }
                }
                DeleteObject(clip);
                DeleteObject(more);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Overlap, testing::Values(1, 3, 6, 7),  // 4, 16, 24 and 32 bits
                         [](const testing::TestParamInfo<int>& row) { return std::string("bits") + kFormats[row.param].name; });

// Each channel has a full byte here, so colours pass through rawOf and back unchanged.
const Format& kRgb32 = kFormats[7];

// The clip is the 3 x 3 corner at the origin plus the square from (5, 5) to (10, 10), without
// pixel (6, 6). Right and bottom edges are exclusive, which inClip mirrors with x < 3 and y < 3.
TEST(PlatformBlit, ClipRegionLimitsBlitsAndFills) {
    Dib src(kRgb32, 10, 10, true, 1);
    Dib dst(kRgb32, 10, 10, true, 2);
    src.randomise(3);
    HRGN clip = CreateRectRgn(0, 0, 3, 3);
    HRGN b = CreateRectRgn(5, 5, 10, 10);
    HRGN hole = CreateRectRgn(6, 6, 7, 7);
    CombineRgn(clip, clip, b, RGN_OR);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    EXPECT_EQ(SelectClipRgn(dst.dc(), clip), COMPLEXREGION);
    DeleteObject(clip);  // the DC keeps its own copy
    auto inClip = [](int x, int y) { return (x < 3 && y < 3) || (x >= 5 && y >= 5 && !(x == 6 && y == 6)); };
    std::vector<unsigned> before = dst.snapshot();
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 10, 10, src.dc(), 0, 0, SRCCOPY));
    expectPixels(dst, before, src, [&](int x, int y, int& sx, int& sy) {
        sx = x;
        sy = y;
        return inClip(x, y);
    }, "blit");
    SetBkColor(dst.dc(), RGB(1, 2, 3));
    RECT all{-5, -5, 50, 50};
    // With ETO_OPAQUE and no text the call only fills the rectangle with the background colour.
    // The rectangle is larger than the surface, so clip and edges both have to cut it.
    ASSERT_TRUE(ExtTextOutA(dst.dc(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            if (inClip(x, y)) {
                // A COLORREF holds red in its low byte while this format holds red in bits 16 to
                // 23, so RGB(1, 2, 3) must be stored as 0x010203.
                ASSERT_EQ(dst.raw(x, y), 0x010203u) << x << "," << y;
            }
        }
    }
    RECT box;
    // The box spans both parts of the region, hence 0 to 10, although the type still reports that
    // the region is not one rectangle.
    EXPECT_EQ(GetClipBox(dst.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // 1 means that a clip is set and was copied into the region passed in; 0, below, means that
    // the DC has none.
    EXPECT_EQ(GetClipRgn(dst.dc(), copy), 1);
    EXPECT_FALSE(PtInRegion(copy, 6, 6));
    // Selecting null removes the clip, and the result describes the whole surface, a single
    // rectangle.
    EXPECT_EQ(SelectClipRgn(dst.dc(), nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(dst.dc(), copy), 0);
    for (HRGN r : {b, hole, copy}) DeleteObject(r);
}

// Where the pixel (i, j) of a blit lands under a transform: the pixel its
// centre maps into.
void landing(const XFORM& t, int i, int j, int& x, int& y) {
    // Centres are mapped because a mirrored corner lies on the far edge of its pixel. Under the
    // "quarter" turn, pixel (1, 0) has centre (1.5, 0.5), which maps to (0.5, 5.5) and so to pixel
    // (0, 5), whereas its corner maps to (0, 6).
    double cx = i + 0.5, cy = j + 0.5;
    // Floor rather than a bare cast, which rounds towards zero: -0.5 would become column 0 and
    // appear to be on the surface.
    x = int(std::floor(cx * t.eM11 + cy * t.eM21 + t.eDx));
    y = int(std::floor(cx * t.eM12 + cy * t.eM22 + t.eDy));
}

struct TurnCase {
    const char* name;
    // The offsets suit the 5 x 3 blit at (1, 0) on an 8 x 8 surface. The larger test derives its
    // own from them.
    XFORM transform;
};

class QuarterTurns : public testing::TestWithParam<TurnCase> {};

// A 5 x 3 source blitted at (1, 0) through the transform, into an 8 x 8 surface.
TEST_P(QuarterTurns, BitBltLandsEveryPixelOnItsTurnedPlace) {
    const XFORM t = GetParam().transform;
    for (int depth : {7, 1}) {  // 32 bits, and 4 bits for the sub-byte path
        Dib src(kRgb32, 5, 3, true, 1);
        Dib dst(kFormats[depth], 8, 8, false, 2);
        src.randomise(4);
        dst.randomise(5);
        std::vector<unsigned> before = dst.snapshot();
        // World transforms are accepted only in the advanced mode, so this call comes first. It
        // returns the mode that was in force before.
        ASSERT_EQ(SetGraphicsMode(dst.dc(), GM_ADVANCED), GM_COMPATIBLE);
        ASSERT_TRUE(SetWorldTransform(dst.dc(), &t));
        ASSERT_TRUE(BitBlt(dst.dc(), 1, 0, 5, 3, src.dc(), 0, 0, SRCCOPY));
        // An inverse map: for each destination pixel, the number of the source pixel that lands
        // there, or -1 for none. landing runs from source to destination, while expectPixels asks
        // the other way round.
        std::vector<int> from(64, -1);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 5; ++i) {
                int x, y;
                landing(t, 1 + i, j, x, y);
                // Checks the test's own table: a transform that carried part of the blit off the
                // surface would otherwise index outside the map.
                ASSERT_TRUE(x >= 0 && x < 8 && y >= 0 && y < 8);
                from[std::size_t(y * 8 + x)] = j * 5 + i;
            }
        }
        expectPixels(dst, before, src, [&](int x, int y, int& sx, int& sy) {
            int k = from[std::size_t(y * 8 + x)];
            sx = k % 5;
            sy = k / 5;
            return k >= 0;
        }, GetParam().name);
        // A fill goes through the same transform.
        SetBkColor(dst.dc(), RGB(9, 8, 7));
        RECT r{1, 0, 3, 1};
        ASSERT_TRUE(ExtTextOutA(dst.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
        for (int i = 1; i < 3; ++i) {
            int x, y;
            landing(t, i, 0, x, y);
            // The fill colour is taken through rawOf and back, since the 4-bit surface can only
            // show its nearest table entry.
            ASSERT_EQ(dst.colourAt(x, y), dst.colour(dst.rawOf(Rgb{9, 8, 7})));
        }
    }
}

// Sources of every whole-byte format, larger than the tiles turned blits work
// in, into 32-, 16- and 4-bit destinations: every pixel where the model puts it.
TEST_P(QuarterTurns, BitBltOfLargeSurfacesConvertsEveryFormat) {
    const XFORM t = GetParam().transform;
    constexpr int kW = 70, kH = 67, kSide = 80;
    // The transform's offsets are for an 8 x 8 surface: scaled to this one.
    XFORM big = t;
    // A positive offset measures from the far edge, so it grows by 80 - 8 = 72 and 7 becomes 79.
    // Zero and negative offsets measure from the near edge and stay as they are.
    big.eDx = t.eDx == 0 ? 0 : t.eDx > 0 ? kSide - 8 + t.eDx : t.eDx;
    big.eDy = t.eDy == 0 ? 0 : t.eDy > 0 ? kSide - 8 + t.eDy : t.eDy;
    for (int from : {2, 3, 5, 6, 7, 8}) {  // 8, 555, 565, 24, 32 and 32 with other masks
        for (int to : {7, 5, 1}) {
            // Even positions are top-down and odd ones bottom-up, so both row orders of the source
            // are met without another loop.
            Dib src(kFormats[from], kW, kH, from % 2 == 0, 1);
            Dib dst(kFormats[to], kSide, kSide, true, 2);
            src.randomise(4);
            dst.randomise(5);
            std::vector<unsigned> before = dst.snapshot();
            ASSERT_EQ(SetGraphicsMode(dst.dc(), GM_ADVANCED), GM_COMPATIBLE);
            ASSERT_TRUE(SetWorldTransform(dst.dc(), &big));
            ASSERT_TRUE(BitBlt(dst.dc(), 1, 0, kW, kH, src.dc(), 0, 0, SRCCOPY));
            std::vector<int> source(kSide * kSide, -1);
            for (int j = 0; j < kH; ++j) {
                for (int i = 0; i < kW; ++i) {
                    int x, y;
                    landing(big, 1 + i, j, x, y);
                    // Unlike in the small test, pixels may land outside. The offsets 1 and 4 of
                    // "shift" become 73 and 76, which leaves 6 columns and 4 rows of the copy on
                    // the surface.
                    if (x >= 0 && x < kSide && y >= 0 && y < kSide) source[std::size_t(y * kSide + x)] = j * kW + i;
                }
            }
            expectPixels(dst, before, src, [&](int x, int y, int& sx, int& sy) {
                const int k = source[std::size_t(y * kSide + x)];
                sx = k % kW;
                sy = k / kW;
                return k >= 0;
            }, std::string(GetParam().name) + " " + kFormats[from].name + "->" + kFormats[to].name);
        }
    }
}

// The six numbers are eM11, eM12, eM21, eM22, eDx and eDy. With "mirror", columns 1 to 5 land on 5
// down to 1: the centre 1.5 maps to -1.5 + 7 = 5.5. A new entry has to keep the small blit
// entirely on its surface.
INSTANTIATE_TEST_SUITE_P(
    Transforms, QuarterTurns,
    testing::Values(TurnCase{"identity", {1, 0, 0, 1, 0, 0}}, TurnCase{"shift", {1, 0, 0, 1, 1, 4}},
                    TurnCase{"quarter", {0, -1, 1, 0, 0, 7}},   // (x, y) -> (y, W - x)
                    TurnCase{"half", {-1, 0, 0, -1, 7, 6}},
                    TurnCase{"threeQuarters", {0, 1, -1, 0, 4, -1}},
                    TurnCase{"mirror", {-1, 0, 0, 1, 7, 2}},
                    TurnCase{"transpose", {0, 1, 1, 0, 0, 0}},  // a quarter turn and a mirror
                    TurnCase{"antiTranspose", {0, -1, -1, 0, 7, 7}}),
    [](const testing::TestParamInfo<TurnCase>& row) { return std::string(row.param.name); });

// Half turns and mirrors into a 32-bit destination at widths around the row
// kernels' vector sizes (4 to 64 pixels), so that each kernel and each part
// of a row the kernels leave over meets the model.
TEST(PlatformBlit, HalfTurnsOfEveryWidthAroundTheVectorSizes) {
    // The offsets are filled in per width inside the loop, on a copy of the entry.
    const XFORM turns[] = {{-1, 0, 0, -1, 0, 0}, {-1, 0, 0, 1, 0, 0}};
    for (int from : {2, 3, 5, 6, 7}) {  // 8, 555, 565, 24 and 32 bits
        for (int width : {1, 3, 4, 5, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 40, 47, 63, 64, 65, 72, 79, 95, 129}) {
            for (XFORM t : turns) {
                // Moves the mirrored row back onto the surface: at width 4 the centre of column 0
                // goes to -0.5 + 4 = 3.5, the last column. The 3 below does the same for the rows
                // when they are flipped too.
                t.eDx = FLOAT(width);
                t.eDy = t.eM22 < 0 ? 3 : 0;
                Dib src(kFormats[from], width, 3, from % 2 == 0, 1);
                Dib dst(kRgb32, width, 3, true, 2);
                src.randomise(unsigned(width));
                dst.randomise(5);
                const std::vector<unsigned> before = dst.snapshot();
                ASSERT_EQ(SetGraphicsMode(dst.dc(), GM_ADVANCED), GM_COMPATIBLE);
                ASSERT_TRUE(SetWorldTransform(dst.dc(), &t));
                ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, width, 3, src.dc(), 0, 0, SRCCOPY));
                expectPixels(dst, before, src, [&](int x, int y, int& sx, int& sy) {
                    // The model can be written directly, because mirroring a full row is its own
                    // inverse.
                    sx = width - 1 - x;
                    sy = t.eM22 < 0 ? 2 - y : y;
                    return true;
                }, std::string(kFormats[from].name) + " width " + std::to_string(width) + (t.eM22 < 0 ? " half" : " mirror"));
            }
        }
    }
}

// A turned blit within one surface (two DCs of one window) reads the source
// before writing.
TEST(PlatformBlit, TurnedBlitWithinOneSurface) {
    HWND window = pxhost::createWindow(6, 6);
    pxhost::WindowPixels px = pxhost::windowPixels(window);
    // The stride counts bytes, so it is applied to the byte pointer before the cast to 32-bit
    // pixels.
    auto at = [&](int x, int y) -> DWORD& { return reinterpret_cast<DWORD*>(px.bits + y * px.stride)[x]; };
    std::vector<DWORD> before;
    for (int y = 0; y < 6; ++y) {
        // Numbers the pixels from 1 to 36, so each value is distinct and tells where it came from.
        for (int x = 0; x < 6; ++x) before.push_back(at(x, y) = DWORD(y * 6 + x + 1));
    }
    // Two DCs are needed because the transform belongs to a DC: the destination is turned while
    // the source, on the same pixels, stays untransformed.
    HDC from = GetDC(window);
    HDC to = GetDC(window);
    // Takes (x, y) to (y, 6 - x), which maps the 6 x 6 window onto itself, so every pixel is both
    // read and overwritten.
    XFORM quarter{0, -1, 1, 0, 0, 6};
    SetGraphicsMode(to, GM_ADVANCED);
    ASSERT_TRUE(SetWorldTransform(to, &quarter));
    ASSERT_TRUE(BitBlt(to, 0, 0, 6, 6, from, 0, 0, SRCCOPY));
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 6; ++i) {
            int x, y;
            landing(quarter, i, j, x, y);
            ASSERT_EQ(at(x, y), before[std::size_t(j * 6 + i)]);
        }
    }
    // A source with a transform is not offered.
    EXPECT_FALSE(BitBlt(from, 0, 0, 6, 6, to, 0, 0, SRCCOPY));
    ReleaseDC(window, from);
    ReleaseDC(window, to);
    pxhost::destroyWindow(window);
}

TEST(PlatformBlit, OnlyQuarterTurnsAreAccepted) {
    Dib s(kRgb32, 4, 4, true, 1);
    HDC dc = s.dc();
    XFORM quarter{0, 1, -1, 0, 3, 0};
    EXPECT_FALSE(SetWorldTransform(dc, &quarter));  // needs the advanced mode
    SetGraphicsMode(dc, GM_ADVANCED);
    // In order: a scale by two, a scale of one axis, an eighth turn, a fractional offset, an
    // all-zero matrix, a shear and an offset that is not a number.
    const XFORM refused[] = {
        {2, 0, 0, 2, 0, 0}, {0.5f, 0, 0, 1, 0, 0}, {0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0},
        {1, 0, 0, 1, 0.5f, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0}, {1, 0, 0, 1, NAN, 0},
    };
    for (const XFORM& x : refused) EXPECT_FALSE(SetWorldTransform(dc, &x));
    ASSERT_TRUE(SetWorldTransform(dc, &quarter));
    // A return of 0 reports failure. The transform has to go back to the identity before the mode
    // can, as the last lines of the test do.
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // not with a turn in place
    // Left multiplication applies the given transform first.
    XFORM shift{1, 0, 0, 1, 1, 2};
    ASSERT_TRUE(ModifyWorldTransform(dc, &shift, MWT_LEFTMULTIPLY));
    XFORM got;
    GetWorldTransform(dc, &got);
    // (x, y) -> (x + 1, y + 2) -> (-(y + 2) + 3, x + 1)
    EXPECT_EQ(got.eDx, 1.0f);
    EXPECT_EQ(got.eDy, 1.0f);
    EXPECT_EQ(got.eM12, 1.0f);
    // Right multiplication applies the shift after what is already there, so it simply adds to the
    // offsets: (1, 1) becomes (2, 3).
    ASSERT_TRUE(ModifyWorldTransform(dc, &shift, MWT_RIGHTMULTIPLY));
    GetWorldTransform(dc, &got);
    EXPECT_EQ(got.eDx, 2.0f);
    EXPECT_EQ(got.eDy, 3.0f);
    XFORM scale{3, 0, 0, 1, 0, 0};
    // The product is held to the same rule as a transform set directly.
    EXPECT_FALSE(ModifyWorldTransform(dc, &scale, MWT_LEFTMULTIPLY));
    // The identity request takes no matrix, hence the null.
    ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    GetWorldTransform(dc, &got);
    EXPECT_EQ(got.eM11, 1.0f);
    EXPECT_EQ(got.eDx, 0.0f);
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
}

// Rounds each channel to the nearest whole value with halves going up: a sum of 2 over four pixels
// gives (2 + 2) / 4 = 1. The list must not be empty, as its size is the divisor.
Rgb average(std::initializer_list<Rgb> cs) {
    int r = 0, g = 0, b = 0, n = int(cs.size());
    for (const Rgb& c : cs) {
        r += c.r;
        g += c.g;
        b += c.b;
    }
    return Rgb{(r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n};
}

// Halving from an odd source corner to a shifted, clipped destination.
TEST(PlatformBlit, HalftoneHalvingIsTheTwoByTwoAverage) {
    for (int from : {7, 6, 5, 2}) {  // 32 bits, 24 bits, 5-6-5, a colour table
        for (int to : {7, 2}) {      // into 32 bits and into a colour table
            Dib src(kFormats[from], 26, 8, false, 1);
            Dib dst(kFormats[to], 14, 5, true, 2);
            src.randomise(3);
            dst.randomise(4);
            std::vector<unsigned> before = dst.snapshot();
            // The return value is the previous mode, here the default of a fresh DC.
            EXPECT_EQ(SetStretchBltMode(dst.dc(), HALFTONE), BLACKONWHITE);
            POINT old;
            EXPECT_TRUE(SetBrushOrgEx(dst.dc(), 0, 0, &old));
            HRGN clip = CreateRectRgn(0, 0, 14, 5);
            // Removes the single pixel (2, 2), which lies inside the destination rectangle, so the
            // averaged rows have to be split around it.
            HRGN hole = CreateRectRgn(2, 2, 3, 3);
            CombineRgn(clip, clip, hole, RGN_DIFF);
            SelectClipRgn(dst.dc(), clip);
            ASSERT_TRUE(StretchBlt(dst.dc(), 1, 1, 12, 3, src.dc(), 1, 1, 24, 6, SRCCOPY));
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 14; ++x) {
                    unsigned expected = before[std::size_t(y * 14 + x)];
                    if (x >= 1 && x < 13 && y >= 1 && y < 4 && !(x == 2 && y == 2)) {
                        // Destination column 2 averages source columns 3 and 4: the rectangle
                        // starts at 1 on both sides and each step covers two source pixels.
                        int sx = 1 + 2 * (x - 1), sy = 1 + 2 * (y - 1);
                        // The average is taken on 8-bit channels and only then reduced to the
                        // destination format. Averaging after the reduction would give other
                        // values, and averaging table indices would mean nothing.
                        expected = dst.rawOf(average({src.colourAt(sx, sy), src.colourAt(sx + 1, sy), src.colourAt(sx, sy + 1),
                                                      src.colourAt(sx + 1, sy + 1)}));
                    }
                    ASSERT_EQ(dst.raw(x, y), expected) << kFormats[from].name << "->" << kFormats[to].name << " at " << x << "," << y;
                }
            }
            DeleteObject(clip);
            DeleteObject(hole);
        }
    }
}

TEST(PlatformBlit, HalftoneWeighsCoveredAreas) {
    Dib src(kRgb32, 2, 1, true, 1);
    Dib dst(kRgb32, 3, 4, true, 2);
    src.setRaw(0, 0, 0x000000);
    // Green 0xFF and blue 0x65 are odd, so halving them also shows which way a half is rounded.
    src.setRaw(1, 0, 0xC8FF65);
    SetStretchBltMode(dst.dc(), HALFTONE);
    // Enlarging 2 -> 3: the middle pixel straddles both halves equally.
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.raw(0, 0), 0x000000u);
    EXPECT_EQ(dst.raw(1, 0), 0x648033u);  // (0 + 0xC8) / 2, (0 + 0xFF + 1) / 2, (0 + 0x65 + 1) / 2
    EXPECT_EQ(dst.raw(2, 0), 0xC8FF65u);
    // Three source pixels onto two: weights 2/3 and 1/3.
    Dib three(kRgb32, 3, 1, true, 3);
    three.setRaw(0, 0, 0x000000);
    three.setRaw(1, 0, 0x0000FF);
    three.setRaw(2, 0, 0x0000FF);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 1, 2, 1, three.dc(), 0, 0, 3, 1, SRCCOPY));
    // The first pixel covers source 0 fully and half of source 1, which gives (2 * 0 + 1 * 255) /
    // 3 = 85 = 0x55. The second covers the other half and source 2, both 0xFF.
    EXPECT_EQ(dst.raw(0, 1), 0x000055u);
    EXPECT_EQ(dst.raw(1, 1), 0x0000FFu);
}

TEST(PlatformBlit, FillPicksTheNearestTableEntry) {
    // The surface is deliberately left unrandomised: pixels outside the filled rectangle are
    // expected to read 0.
    Dib dst(kFormats[2], 5, 3, true, 4);
    HDC dc = dst.dc();
    RGBQUAD table[256] = {};
    table[0] = {0, 0, 0, 0};
    table[1] = {0, 0, 200, 0};    // red 200
    table[2] = {0, 0, 100, 0};    // red 100
    table[3] = {0, 0, 150, 0};    // red 150
    table[4] = {255, 255, 255, 0};
    // The remaining entries repeat entry 4, so a light grey is equally close to all of them and
    // the lowest index has to win.
    for (int i = 5; i < 256; ++i) table[i] = table[4];
    ASSERT_EQ(SetDIBColorTable(dc, 0, 256, table), 256u);
    // Red 125 lies 25 from both entry 2 (100) and entry 3 (150) and must give 2. Red 175 lies 25
    // from entry 3 (150) and entry 1 (200) and must give 1. As the reds are not in index order,
    // this tells a lowest-index rule from one that prefers the darker colour.
    struct {
        COLORREF colour;
        unsigned index;
    } cases[] = {{RGB(160, 0, 0), 3}, {RGB(125, 0, 0), 2}, {RGB(240, 240, 240), 4}, {RGB(20, 0, 0), 0}, {RGB(175, 0, 0), 1}};
    for (const auto& c : cases) {
        SetBkColor(dc, c.colour);
        RECT r{1, 1, 9, 9};  // runs past the surface
        ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                unsigned expected = x >= 1 && y >= 1 ? c.index : 0;
                ASSERT_EQ(dst.raw(x, y), expected) << c.colour << " at " << x << "," << y;
            }
        }
    }
    // Text needs fonts the layer does not have.
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "x", 1, nullptr));
}

// Rectangles far outside, huge and negative: nothing outside a surface moves.
TEST(PlatformBlit, HostileRectanglesStayInsideTheSurfaces) {
    Dib src(kRgb32, 4, 4, true, 1);
    Dib dst(kRgb32, 4, 4, true, 2);
    src.randomise(1);
    dst.randomise(2);
    std::vector<unsigned> before = dst.snapshot();
    // Each row holds the destination x, y, width and height, then the source x and y. The values
    // are chosen so that adding a position and a size in 32 bits would overflow.
    const int cases[][6] = {
        {INT32_MAX - 1, 0, INT32_MAX, 3, 0, 0}, {-INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX, 0, 0},
        {0, 0, 4, 4, INT32_MAX, INT32_MAX},     {0, 0, 4, 4, -INT32_MAX, 0},
        {2, 2, INT32_MAX, INT32_MAX, 2, 2},     {0, 0, 4, 4, 4, 0},
    };
    for (const auto& c : cases) {
        // Results are ignored in this loop: what matters is which pixels change. The second
        // stretch puts the huge extents on the source side, and in HALFTONE, so the averaging path
        // meets them as well.
        BitBlt(dst.dc(), c[0], c[1], c[2], c[3], src.dc(), c[4], c[5], SRCCOPY);
        StretchBlt(dst.dc(), c[0], c[1], c[2], c[3], src.dc(), c[4], c[5], 3, 5, SRCCOPY);
        SetStretchBltMode(dst.dc(), HALFTONE);
        StretchBlt(dst.dc(), c[0], c[1], 3, 2, src.dc(), c[4], c[5], c[2], c[3], SRCCOPY);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
    }
    // Only (2, 2)..(3, 3) could be reached, by the fifth case, from the source's own corner.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (x >= 2 && y >= 2) continue;
            ASSERT_EQ(dst.raw(x, y), before[std::size_t(y * 4 + x)]) << x << "," << y;
        }
    }
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, -1, 2, src.dc(), 0, 0, SRCCOPY));
    // Any raster operation other than a straight copy has to be refused.
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 0x00EE0086));  // only SRCCOPY
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 1, 1, src.dc(), 0, 0, SRCCOPY));  // the display has no pixels
    ReleaseDC(nullptr, screen);
}

// The values each pixel of a destination may hold after one operation,
// worked out pixel by pixel from the surfaces as they were before it: its old
// value unless the operation writes it through the transform and the clip.
class ExpectedPixels {
public:
    // Must be built before the operation runs, because it records the old values as the only ones
    // allowed so far.
    ExpectedPixels(const Dib& dst, const XFORM& transform, HRGN clip)
        : m_dst(dst), m_transform(transform), m_clip(clip) {
        for (unsigned raw : dst.snapshot()) m_allowed.push_back({raw});
    }

    // Logical pixel (x, y) takes one of the colours.
    void write(int x, int y, std::initializer_list<Rgb> colours) {
        int dx, dy;
        landing(m_transform, x, y, dx, dy);
        // Logical pixels that land off the surface are dropped silently, so the models can pass
        // whole rectangles without cutting them first.
        if (dx < 0 || dy < 0 || dx >= m_dst.width() || dy >= m_dst.height()) return;
        // The region is tested with the transformed coordinates, since a clip region is in device
        // pixels and does not turn with the world transform.
        if (m_clip != nullptr && !PtInRegion(m_clip, dx, dy)) return;
        std::vector<unsigned>& allowed = m_allowed[std::size_t(dy * m_dst.width() + dx)];
        // Replaces whatever was allowed, including the old value: a written pixel may no longer
        // keep its former contents unless one of the colours maps to it.
        allowed.clear();
        for (const Rgb& c : colours) allowed.push_back(m_dst.rawOf(c));
    }

    // Call it after the operation; it reads the surface as it is then. Its assertion returns from
    // this method only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
    void check(const std::string& what) const {
        for (int y = 0; y < m_dst.height(); ++y) {
            for (int x = 0; x < m_dst.width(); ++x) {
                const std::vector<unsigned>& allowed = m_allowed[std::size_t(y * m_dst.width() + x)];
                const unsigned raw = m_dst.raw(x, y);
                ASSERT_NE(std::find(allowed.begin(), allowed.end(), raw), allowed.end())
                    << what << " at " << x << "," << y << ": " << raw << ", expected " << allowed[0];
            }
        }
    }

private:
    // A reference, so that write and check see the same surface the operation draws on.
    const Dib& m_dst;
    XFORM m_transform;
    // Not owned, and null means no clip. The region has to exist until the last write.
    HRGN m_clip;
    std::vector<std::vector<unsigned>> m_allowed;
};

// A source surface as it was before the operation.
struct SourcePixels {
    const Dib& dib;
    // Taken when the object is built from a Dib, and declared after dib because it reads it. It
    // keeps the old pixels available when source and destination are one surface.
    std::vector<unsigned> raw = dib.snapshot();

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < dib.width() && y < dib.height(); }
    // The coordinates must have passed inside first.
    Rgb at(int x, int y) const { return dib.colour(raw[std::size_t(y * dib.width() + x)]); }
};

// How much of destination pixel i (of n) covers source pixel u (of m), in
// units of 1 / (n m) of a source pixel.
std::int64_t covered(std::int64_t i, std::int64_t n, std::int64_t u, std::int64_t m) {
    // On an axis of n * m units, source pixel u spans u * n to (u + 1) * n and destination pixel i
    // spans i * m to (i + 1) * m. For 3 onto 2, destination 0 covers 0 to 3 and so takes 2 units
    // of source 0 and 1 of source 1. A negative overlap means they do not meet and counts as 0.
    return std::max<std::int64_t>(0, std::min((u + 1) * n, (i + 1) * m) - std::max(u * n, i * m));
}

// A w x h copy of the source from (sx, sy) to logical (x, y).
void modelCopy(ExpectedPixels& expected, const SourcePixels& src, int x, int y, int w, int h, int sx, int sy) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // A source position off the surface supplies nothing, and the destination keeps its
            // old value there. Zero or negative sizes leave both loops empty.
            if (src.inside(sx + i, sy + j)) expected.write(x + i, y + j, {src.at(sx + i, sy + j)});
        }
    }
}

// The source pixel that Windows' stepping gives each destination pixel.
void modelStepped(ExpectedPixels& expected, const SourcePixels& src, int x, int y, int w, int h, int sx, int sy,
                  int sw, int sh) {
    // The picks are worked out for the whole requested rectangle, before any cut at the source's
    // edges, so a source that is partly outside does not shift the stepping of the rest. All four
    // sizes must be positive.
    const std::vector<int> columns = steppedPicks(sw, w, true);
    const std::vector<int> rows = steppedPicks(sh, h, false);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int u = sx + columns[std::size_t(i)];
            const int v = sy + rows[std::size_t(j)];
            if (src.inside(u, v)) expected.write(x + i, y + j, {src.at(u, v)});
        }
    }
}

// The area average of the source pixels inside the surface that each
// destination pixel covers, each channel rounded either way.
void modelHalftone(ExpectedPixels& expected, const SourcePixels& src, int x, int y, int w, int h, int sx, int sy,
                   int sw, int sh) {
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            std::int64_t sum[3] = {}, total = 0;
            for (int v = 0; v < sh; ++v) {
                for (int u = 0; u < sw; ++u) {
                    const std::int64_t weight = covered(i, w, u, sw) * covered(j, h, v, sh);
                    // Pixels off the source are left out of the total as well as the sum, so an
                    // edge pixel averages what is really there instead of fading to black.
                    if (weight == 0 || !src.inside(sx + u, sy + v)) continue;
                    const Rgb c = src.at(sx + u, sy + v);
                    sum[0] += weight * c.r;
                    sum[1] += weight * c.g;
                    sum[2] += weight * c.b;
                    total += weight;
                }
            }
            // Nothing of the source is covered, so the pixel stays as it was, and the divisions
            // below never see 0.
            if (total == 0) continue;
            int low[3], high[3];
            for (int k = 0; k < 3; ++k) {
                // The rounded-down and rounded-up quotients: 7 over 4 allows 1 and 2, while 8 over
                // 4 allows only 2.
                low[k] = int(sum[k] / total);
                high[k] = int((sum[k] + total - 1) / total);
            }
            // Channels may round independently, so all eight combinations are allowed. They are
            // whole colours because a table format chooses its entry from the three channels
            // together.
            expected.write(x + i, y + j,
                           {Rgb{low[0], low[1], low[2]}, Rgb{low[0], low[1], high[2]}, Rgb{low[0], high[1], low[2]},
                            Rgb{low[0], high[1], high[2]}, Rgb{high[0], low[1], low[2]}, Rgb{high[0], low[1], high[2]},
                            Rgb{high[0], high[1], low[2]}, Rgb{high[0], high[1], high[2]}});
        }
    }
}

// Random rectangles, transforms, clips and modes on every format, each
// operation compared with the pixel model above; the sanitizer build also
// sees any access outside a surface.
TEST(PlatformBlit, RandomOperationsStayInsideTheSurfaces) {
    // A fixed seed lets a failing round come up again when the test is run again.
    std::mt19937 rng(77);
    auto pick = [&](int low, int high) { return low + int(rng() % unsigned(high - low + 1)); };
    // The identity has to stay first: the check for a turned source compares with its address.
    const XFORM turns[] = {{1, 0, 0, 1, 0, 0}, {0, -1, 1, 0, 0, 9}, {-1, 0, 0, -1, 9, 7}, {0, 1, -1, 0, 7, 0}, {-1, 0, 0, 1, 5, -3}};
    for (int round = 0; round < 300; ++round) {
        Dib a(kFormats[rng() % std::size(kFormats)], pick(1, 11), pick(1, 9), rng() & 1, rng());
        Dib b(kFormats[rng() % std::size(kFormats)], pick(1, 11), pick(1, 9), rng() & 1, rng());
        a.randomise(rng());
        b.randomise(rng());
        // Then src and b are the same surface and the same DC, so b's transform applies to the
        // source too.
        const bool within = (rng() & 3) == 0;  // sometimes within one surface
        const Dib& src = within ? b : a;
        const XFORM& turn = turns[rng() % std::size(turns)];
        SetGraphicsMode(b.dc(), GM_ADVANCED);
        SetWorldTransform(b.dc(), &turn);
        // A turned source is refused.
        const bool sourceTurned = within && &turn != &turns[0];
        // The corners are drawn independently, so the region can lie partly or wholly off the
        // surface. The model asks the very same region through PtInRegion and needs no clipping
        // rules of its own.
        HRGN clip = CreateRectRgn(pick(-5, 8), pick(-5, 8), pick(-5, 14), pick(-5, 14));
        const bool clipped = rng() & 1;
        if (clipped) SelectClipRgn(b.dc(), clip);
        const bool halftone = rng() & 1;
        SetStretchBltMode(b.dc(), halftone ? HALFTONE : COLORONCOLOR);
        const Rgb background{pick(0, 255), pick(0, 255), pick(0, 255)};
        SetBkColor(b.dc(), RGB(background.r, background.g, background.b));
        const std::string what = std::string(src.format().name) + "->" + b.format().name + " round " +
                                 std::to_string(round);
        // The surfaces are not refilled between operations, so each one starts from what the
        // previous one left.
        for (int op = 0; op < 8; ++op) {
            // The surfaces are at most 11 x 9, so these ranges give rectangles that overlap an
            // edge, miss the surface, are empty or have a negative size.
            int x = pick(-20, 20), y = pick(-20, 20), w = pick(-2, 30), h = pick(-2, 30);
            int sx = pick(-20, 20), sy = pick(-20, 20), sw = pick(-2, 30), sh = pick(-2, 30);
            {
                const SourcePixels before{src};
                ExpectedPixels expected(b, turn, clipped ? clip : nullptr);
                // Negative extents make the call fail, while zero extents succeed and draw
                // nothing. Refused calls are still checked, and then every pixel must be
                // unchanged.
                const bool refused = sourceTurned || w < 0 || h < 0;
                if (!refused) modelCopy(expected, before, x, y, w, h, sx, sy);
                EXPECT_EQ(BitBlt(b.dc(), x, y, w, h, src.dc(), sx, sy, SRCCOPY), !refused) << what;
                ASSERT_NO_FATAL_FAILURE(expected.check(what + " BitBlt"));
            }
            {
                const SourcePixels before{src};
                ExpectedPixels expected(b, turn, clipped ? clip : nullptr);
                const bool refused = sourceTurned || w < 0 || h < 0 || sw < 0 || sh < 0;
                // No model runs here, so the expected pixels stay as they were. Zero sizes must
                // not go further, since the stepping model needs positive ones.
                if (refused || w == 0 || h == 0 || sw == 0 || sh == 0) {
                } else if (w == sw && h == sh) {
                    modelCopy(expected, before, x, y, w, h, sx, sy);
                } else if (halftone) {
                    modelHalftone(expected, before, x, y, w, h, sx, sy, sw, sh);
                } else {
                    modelStepped(expected, before, x, y, w, h, sx, sy, sw, sh);
                }
                EXPECT_EQ(StretchBlt(b.dc(), x, y, w, h, src.dc(), sx, sy, sw, sh, SRCCOPY), !refused) << what;
                ASSERT_NO_FATAL_FAILURE(expected.check(what + " StretchBlt"));
            }
            {
                ExpectedPixels expected(b, turn, clipped ? clip : nullptr);
                // With a negative width or height the loops do nothing, and the inverted rectangle
                // passed below must likewise paint nothing and still report success. A fill has no
                // source, so a transform never refuses it.
                for (int j = 0; j < h; ++j) {
                    for (int i = 0; i < w; ++i) expected.write(x + i, y + j, {background});
                }
                RECT r{x, y, x + w, y + h};
                EXPECT_TRUE(ExtTextOutA(b.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr)) << what;
                ASSERT_NO_FATAL_FAILURE(expected.check(what + " fill"));
            }
        }
        // Only after the last operation, as each ExpectedPixels above consults this handle.
        DeleteObject(clip);
    }
}

}  // namespace
