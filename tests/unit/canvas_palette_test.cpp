#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "pixora/dc.h"
#include "pixora/palette.h"

namespace {

std::uint32_t rgbOf(const PALETTEENTRY& e) {
    return std::uint32_t{e.peRed} << 16 | std::uint32_t{e.peGreen} << 8 | e.peBlue;
}

std::vector<std::uint32_t> defaultColours(int bits, int* count = nullptr) {
    PALETTEENTRY entries[256] = {};
    const int n = DefaultPalette(bits, entries);
    if (count != nullptr) {
        *count = n;
    }
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(entries[i].peFlags, 0) << bits << " bits, entry " << i;
        colours.push_back(rgbOf(entries[i]));
    }
    return colours;
}

TEST(DefaultPalette, SmallTables) {
    EXPECT_EQ(defaultColours(1), (std::vector<std::uint32_t>{0x000000, 0xD0D0D0}));
    EXPECT_EQ(defaultColours(2), (std::vector<std::uint32_t>{0x1C1C1C, 0x4F4F4F, 0x828282, 0xE8E8E8}));
    const std::vector<std::uint32_t> four = defaultColours(4);
    ASSERT_EQ(four.size(), 16u);
    EXPECT_EQ(four[1], 0x0000AAu);
    EXPECT_EQ(four[6], 0xAA5500u);
    EXPECT_EQ(four[8], 0x555555u);
    EXPECT_EQ(four[15], 0xFFFFFFu);
}

TEST(DefaultPalette, SixBitsIndexesFourLevelsPerComponent) {
    const std::vector<std::uint32_t> six = defaultColours(6);
    ASSERT_EQ(six.size(), 64u);
    for (std::uint32_t r = 0; r < 4; ++r) {
        for (std::uint32_t g = 0; g < 4; ++g) {
            for (std::uint32_t b = 0; b < 4; ++b) {
                EXPECT_EQ(six[16 * r + 4 * g + b], (r * 0x55) << 16 | (g * 0x55) << 8 | b * 0x55);
            }
        }
    }
}

TEST(DefaultPalette, EightBitsFollowsItsConstructionRule) {
    const std::vector<std::uint32_t> eight = defaultColours(8);
    ASSERT_EQ(eight.size(), 256u);
    const std::vector<std::uint32_t> system = {
        0x000000, 0xFFFFFF, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
        0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080,
        0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
    EXPECT_EQ(std::vector<std::uint32_t>(eight.begin(), eight.begin() + 20), system);
    EXPECT_EQ(eight[20], 0xFFFFCCu);
    EXPECT_EQ(eight[239], 0x000033u);
    for (int i = 240; i < 256; ++i) {
        EXPECT_EQ(eight[i], 0u) << i;
    }
    for (int i = 21; i < 240; ++i) {
        EXPECT_GT(eight[i - 1], eight[i]) << i;
    }
    std::set<std::uint32_t> expected;
    for (std::uint32_t r = 0; r <= 0xFF; r += 0x33) {
        for (std::uint32_t g = 0; g <= 0xFF; g += 0x33) {
            for (std::uint32_t b = 0; b <= 0xFF; b += 0x33) {
                expected.insert(r << 16 | g << 8 | b);
            }
        }
    }
    for (std::uint32_t c : system) {
        expected.erase(c);
    }
    for (std::uint32_t c : {0xCCCCCCu, 0xCC0099u, 0x999999u}) {
        expected.erase(c);
    }
    for (std::uint32_t c : {0xFF7C80u, 0xFF5050u, 0xF1F1F1u, 0xEFD6C6u, 0xE7E7D6u, 0xD7D7D7u, 0xD60093u,
                            0xCCECFFu, 0xB2B2B2u, 0xADA990u, 0xA50021u, 0x969696u, 0x555555u, 0x424242u,
                            0x222222u}) {
        expected.insert(c);
    }
    EXPECT_EQ(std::set<std::uint32_t>(eight.begin() + 20, eight.begin() + 240), expected);
    EXPECT_EQ(expected.size(), 220u);
}

TEST(DefaultPalette, OtherDepthsWriteNothing) {
    for (int bits : {0, 3, 5, 7, 9, 15, 16, 24, 32, -1}) {
        PALETTEENTRY entries[256];
        std::fill(std::begin(entries), std::end(entries), PALETTEENTRY{1, 2, 3, 4});
        EXPECT_EQ(DefaultPalette(bits, entries), 0) << bits;
        EXPECT_TRUE(std::all_of(std::begin(entries), std::end(entries), [](const PALETTEENTRY& e) {
            return e.peRed == 1 && e.peGreen == 2 && e.peBlue == 3 && e.peFlags == 4;
        })) << bits;
    }
}

TEST(PaletteToRgbQuad, SwapsRedAndBlueAndClearsTheFourthByte) {
    PALETTEENTRY entries[3] = {{0x11, 0x22, 0x33, 0x44}, {0xA1, 0xB2, 0xC3, 0xD4}, {9, 9, 9, 9}};
    PaletteToRgbQuad(entries, 2);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(entries);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 12),
              (std::vector<BYTE>{0x33, 0x22, 0x11, 0, 0xC3, 0xB2, 0xA1, 0, 9, 9, 9, 9}));
    for (int n : {0, -5}) {
        PALETTEENTRY entry{1, 2, 3, 4};
        PaletteToRgbQuad(&entry, n);
        EXPECT_EQ(rgbOf(entry), 0x010203u);
        EXPECT_EQ(entry.peFlags, 4);
    }
}

TEST(StandardColorMasks, PerDepth) {
    struct Case {
        int bits;
        ColorMasks masks;
    };
    const Case cases[] = {
        {15, {0x7C00, 0x03E0, 0x001F}},     {16, {0xF800, 0x07E0, 0x001F}},
        {24, {0xFF0000, 0x00FF00, 0x0000FF}}, {32, {0xFF0000, 0x00FF00, 0x0000FF}},
        {8, {0, 0, 0}},                      {12, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ColorMasks m = StandardColorMasks(c.bits);
        EXPECT_EQ(m.red, c.masks.red) << c.bits;
        EXPECT_EQ(m.green, c.masks.green) << c.bits;
        EXPECT_EQ(m.blue, c.masks.blue) << c.bits;
    }
}

}  // namespace
