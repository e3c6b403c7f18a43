// Which source pixel StretchBlt in COLORONCOLOR gives each destination pixel:
// one table for both builds, our layer on Linux and the system's GDI on
// Windows. The picks are Windows' own, as Wine's GDI reproduces them (its
// tests compare with Windows): enlarging, the lower of two source pixels
// whose centres tie; shrinking, the last column and the first row of a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dib_surface.h"
#include "win32.h"

namespace {

struct Steps {
    int source;  // columns and rows of the source
    int destination;
    std::vector<int> columns;  // the source column of each destination column
    std::vector<int> rows;     // the source row of each destination row
};

const Steps kSteps[] = {
    {16, 24, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 12, 12, 13, 14, 14, 15},
     {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 12, 12, 13, 14, 14, 15}},
    {16, 40, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7,
              8, 8, 8, 9, 9, 10, 10, 10, 11, 11, 12, 12, 12, 13, 13, 14, 14, 14, 15, 15},
     {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7,
      8, 8, 8, 9, 9, 10, 10, 10, 11, 11, 12, 12, 12, 13, 13, 14, 14, 14, 15, 15}},
    {13, 29, {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 11, 11, 12, 12},
     {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 11, 11, 12, 12}},
    {4, 6, {0, 0, 1, 2, 2, 3}, {0, 0, 1, 2, 2, 3}},
    {2, 5, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
    {10, 7, {0, 2, 3, 5, 6, 8, 9}, {0, 1, 3, 4, 6, 7, 9}},
    {29, 13, {1, 3, 6, 8, 10, 12, 15, 17, 19, 21, 24, 26, 28}, {0, 2, 4, 7, 9, 11, 13, 16, 18, 20, 22, 25, 27}},
    {7, 3, {1, 4, 6}, {0, 2, 5}},
    {3, 1, {1}, {0}},  // a one-pixel row is shrunk from one column fewer
};

// Stretches a source whose pixel (x, y) holds y << 8 | x onto a destination
// of `size` pixels square at (at, at); the source column and row that each
// destination pixel then names, -1 where none was drawn.
struct Picked {
    std::vector<int> columns;  // along the destination's top row
    std::vector<int> rows;     // down its left column
};
Picked stretched(int source, int destination, int size, int at) {
    BITMAPINFO sourceInfo = pxtest::trueColourInfo(source, source);
    BITMAPINFO destinationInfo = pxtest::trueColourInfo(size, size);
    pxtest::DibSurface from(&sourceInfo);
    pxtest::DibSurface to(&destinationInfo);
    auto* pixels = reinterpret_cast<std::uint32_t*>(from.bits());
    for (int y = 0; y < source; ++y) {
        for (int x = 0; x < source; ++x) pixels[y * source + x] = std::uint32_t(y << 8 | x);
    }
    auto* drawn = reinterpret_cast<std::uint32_t*>(to.bits());
    std::fill(drawn, drawn + size * size, 0xFFFFFFu);
    SetStretchBltMode(to.dc(), COLORONCOLOR);
    EXPECT_TRUE(StretchBlt(to.dc(), at, at, destination, destination, from.dc(), 0, 0, source, source, SRCCOPY));
    GdiFlush();
    Picked picked;
    for (int i = 0; i < size; ++i) {
        picked.columns.push_back(drawn[i] == 0xFFFFFFu ? -1 : int(drawn[i] & 0xFF));
        picked.rows.push_back(drawn[i * size] == 0xFFFFFFu ? -1 : int(drawn[i * size] >> 8 & 0xFF));
    }
    return picked;
}

TEST(ColorOnColorStretch, PicksWhatWindowsSteppingGives) {
    for (const Steps& steps : kSteps) {
        SCOPED_TRACE(std::to_string(steps.source) + " onto " + std::to_string(steps.destination));
        const Picked picked = stretched(steps.source, steps.destination, steps.destination, 0);
        EXPECT_EQ(picked.columns, steps.columns);
        EXPECT_EQ(picked.rows, steps.rows);
    }
}

// A destination that starts outside its surface keeps the picks of the whole
// stretch for the pixels it shows.
TEST(ColorOnColorStretch, AClippedStartKeepsThePicksOfTheWholeStretch) {
    constexpr int kOutside = 3;
    for (const Steps& steps : kSteps) {
        if (steps.destination <= 2 * kOutside) continue;
        SCOPED_TRACE(std::to_string(steps.source) + " onto " + std::to_string(steps.destination));
        const Picked picked = stretched(steps.source, steps.destination, steps.destination - kOutside, -kOutside);
        EXPECT_EQ(picked.columns, std::vector<int>(steps.columns.begin() + kOutside, steps.columns.end()));
        EXPECT_EQ(picked.rows, std::vector<int>(steps.rows.begin() + kOutside, steps.rows.end()));
    }
}

}  // namespace
