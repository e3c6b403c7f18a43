#include "pixora/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using Rgb = std::uint32_t;  // 0xRRGGBB

constexpr std::array<Rgb, 2> kPalette1 = {0x000000, 0xD0D0D0};
constexpr std::array<Rgb, 4> kPalette2 = {0x1C1C1C, 0x4F4F4F, 0x828282, 0xE8E8E8};
constexpr std::array<Rgb, 16> kPalette4 = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The twenty colours a palette display reserves.
constexpr std::array<Rgb, 20> kSystemColours = {
    0x000000, 0xFFFFFF, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
    0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080,
    0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF,
};
constexpr std::array<Rgb, 3> kCubeColoursLeftOut = {0xCCCCCC, 0xCC0099, 0x999999};
constexpr std::array<Rgb, 15> kExtraColours = {
    0xFF7C80, 0xFF5050, 0xF1F1F1, 0xEFD6C6, 0xE7E7D6, 0xD7D7D7, 0xD60093, 0xCCECFF,
    0xB2B2B2, 0xADA990, 0xA50021, 0x969696, 0x555555, 0x424242, 0x222222,
};

constexpr int kPalette8Entries = 256;
constexpr int kPalette8Colours = 240;  // the rest stays black

template <std::size_t N>
constexpr bool contains(const std::array<Rgb, N>& colours, Rgb colour) {
    return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// The system colours, then the 6x6x6 colour cube (without what the system
// colours already hold and three left-out greys and purples) together with
// fifteen extra colours, brightest 0xRRGGBB first.
constexpr std::array<Rgb, kPalette8Entries> buildPalette8() {
    std::array<Rgb, kPalette8Entries> table{};
    std::size_t n = 0;
    for (Rgb colour : kSystemColours) {
        table[n++] = colour;
    }
    const std::size_t sortedFrom = n;
    constexpr Rgb kLevels[] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    for (Rgb red : kLevels) {
        for (Rgb green : kLevels) {
            for (Rgb blue : kLevels) {
                const Rgb colour = red << 16 | green << 8 | blue;
                if (!contains(kSystemColours, colour) && !contains(kCubeColoursLeftOut, colour)) {
                    table[n++] = colour;
                }
            }
        }
    }
    for (Rgb colour : kExtraColours) {
        table[n++] = colour;
    }
    std::sort(table.begin() + sortedFrom, table.begin() + n, [](Rgb a, Rgb b) { return a > b; });
    return table;
}

constexpr std::array<Rgb, kPalette8Entries> kPalette8 = buildPalette8();

constexpr bool palette8Complete() {
    int coloured = 20;
    for (int i = 20; i < kPalette8Entries && kPalette8[i] != 0; ++i) {
        ++coloured;
    }
    return coloured == kPalette8Colours;
}
static_assert(palette8Complete());

// Four levels per component: index = 16 x red + 4 x green + blue.
constexpr std::array<Rgb, 64> buildPalette6() {
    std::array<Rgb, 64> table{};
    for (Rgb index = 0; index < 64; ++index) {
        const Rgb red = (index >> 4 & 3) * 0x55;
        const Rgb green = (index >> 2 & 3) * 0x55;
        const Rgb blue = (index & 3) * 0x55;
        table[index] = red << 16 | green << 8 | blue;
    }
    return table;
}

constexpr std::array<Rgb, 64> kPalette6 = buildPalette6();

int writeEntries(const Rgb* colours, int count, PALETTEENTRY* entries) {
    for (int i = 0; i < count; ++i) {
        entries[i] = PALETTEENTRY{static_cast<BYTE>(colours[i] >> 16), static_cast<BYTE>(colours[i] >> 8),
                                  static_cast<BYTE>(colours[i]), 0};
    }
    return count;
}

}  // namespace

int DefaultPalette(int bits, PALETTEENTRY* entries) {
    switch (bits) {
    case 1:
        return writeEntries(kPalette1.data(), kPalette1.size(), entries);
    case 2:
        return writeEntries(kPalette2.data(), kPalette2.size(), entries);
    case 4:
        return writeEntries(kPalette4.data(), kPalette4.size(), entries);
    case 6:
        return writeEntries(kPalette6.data(), kPalette6.size(), entries);
    case 8:
        return writeEntries(kPalette8.data(), kPalette8.size(), entries);
    default:
        return 0;
    }
}

void PaletteToRgbQuad(PALETTEENTRY* entries, int n) {
    for (int i = 0; i < n; ++i) {
        const PALETTEENTRY entry = entries[i];
        entries[i] = PALETTEENTRY{entry.peBlue, entry.peGreen, entry.peRed, 0};
    }
}
