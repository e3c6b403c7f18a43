// Regions of the POSIX graphics layer against a brute-force pixel model.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "posix/host.h"
#include "rect_compare.h"
#include "win32.h"

namespace {

// Pixels of the model grid: coordinates -8 .. 23 on both axes.
constexpr int kLow = -8;
// Wide enough for -8 to 23, so negative coordinates are tested along with positive ones.
constexpr int kSide = 32;
using Pixels = std::array<bool, kSide * kSide>;

// One flag per pixel, row by row: (0, 0) is element 8 * 32 + 8 = 264. at() doesn't check its range
// and must be given grid coordinates; get() answers false outside, which lets callers look past
// the border.
struct Model {
    Pixels in{};
    bool& at(int x, int y) { return in[std::size_t((y - kLow) * kSide + (x - kLow))]; }
    bool get(int x, int y) const {
        if (x < kLow || y < kLow || x >= kLow + kSide || y >= kLow + kSide) return false;
        return in[std::size_t((y - kLow) * kSide + (x - kLow))];
    }
};

// Right and bottom edges are exclusive, as in GDI, so equal edges give an empty model. The edges
// must be in order and inside the grid: a flipped rectangle would set nothing.
Model rectModel(const RECT& r) {
    Model m;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) m.at(x, y) = true;
    }
    return m;
}

// Applies the mode to each pixel on its own. Slow, but it shares no logic with the banded
// rectangles it checks. Modes other than the four named return `a` unchanged.
Model combineModel(const Model& a, const Model& b, int mode) {
    Model m;
    for (std::size_t i = 0; i < m.in.size(); ++i) {
        switch (mode) {
        case RGN_AND: m.in[i] = a.in[i] && b.in[i]; break;
        case RGN_OR: m.in[i] = a.in[i] || b.in[i]; break;
        case RGN_XOR: m.in[i] = a.in[i] != b.in[i]; break;
        case RGN_DIFF: m.in[i] = a.in[i] && !b.in[i]; break;
        default: m.in[i] = a.in[i]; break;
        }
    }
    return m;
}

// The count of rectangles decides the kind. That works only if the region is stored in merged
// form; one rectangle kept as two halves would count as complex.
int modelKind(const std::vector<RECT>& rects) {
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The region matches the model pixel for pixel, its box is the model's
// bounding box, and its rectangles are disjoint and banded.
void expectMatches(HRGN region, const Model& model) {
    RECT box;
    int kind = GetRgnBox(region, &box);
    std::vector<RECT> rects = pxhost::regionRects(region);
    EXPECT_EQ(kind, modelKind(rects));
    // Inverted extremes: the first pixel found replaces all four.
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    bool any = false;
    // The scan goes one pixel beyond the grid on each side, -9 to 24, to catch a region that
    // spills over its edge.
    for (int y = kLow - 1; y <= kLow + kSide; ++y) {
        for (int x = kLow - 1; x <= kLow + kSide; ++x) {
            bool in = model.get(x, y);
            // A failing ASSERT leaves only this function, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to stop as well.
            ASSERT_EQ(PtInRegion(region, x, y) != FALSE, in) << x << "," << y;
            int covering = 0;
            // Counts the rectangles that contain the pixel. Exactly 1 inside proves that they
            // cover the set without overlapping; 2 would mean an overlap.
            for (const RECT& r : rects) covering += x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(covering, in ? 1 : 0) << x << "," << y;
            if (in) {
                any = true;
                left = std::min(left, x);
                top = std::min(top, y);
                // One past the pixel, because the region's right and bottom edges are exclusive.
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (!any) {
        // Without a pixel the extremes are still inverted, so the box is checked against zeros and
        // the function returns.
        EXPECT_EQ(kind, NULLREGION);
        EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
        return;
    }
    EXPECT_EQ(box.left, left);
    EXPECT_EQ(box.top, top);
    EXPECT_EQ(box.right, right);
    EXPECT_EQ(box.bottom, bottom);
    // Neighbours in the list are enough to check the form: rectangles are sorted by top, then
    // left. Those with the same top share one height and have a gap between them; a new top starts
    // at or below the end of the previous band.
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const RECT& p = rects[i - 1];
        const RECT& r = rects[i];
        if (r.top == p.top) {
            EXPECT_EQ(r.bottom, p.bottom);
            EXPECT_GT(r.left, p.right);  // touching spans are merged
        } else {
            EXPECT_GE(r.top, p.bottom);
        }
    }
}

// Picks two values per axis and orders them; equal values give an empty rectangle, a useful case
// in itself. `margin` lowers the largest coordinate so that a later move stays inside the grid.
RECT randomRect(std::mt19937& rng, int margin = 0) {
    std::uniform_int_distribution<int> coord(kLow, kLow + kSide - 1 - margin);
    int x1 = coord(rng), x2 = coord(rng), y1 = coord(rng), y2 = coord(rng);
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

TEST(PlatformRegion, RandomCombinationsMatchThePixelModel) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be replayed.
    std::mt19937 rng(1234);
    // RGN_OR is listed twice so that the regions grow more often than they are cut down.
    const int modes[] = {RGN_OR, RGN_OR, RGN_DIFF, RGN_AND, RGN_XOR, RGN_COPY};
    for (int round = 0; round < 60; ++round) {
        HRGN acc = CreateRectRgn(0, 0, 0, 0);
        Model model;
        for (int step = 0; step < 12; ++step) {
            RECT r = randomRect(rng);
            int mode = modes[rng() % std::size(modes)];
            HRGN piece = CreateRectRgnIndirect(&r);
            if (mode == RGN_COPY) {
                // RGN_COPY reads only the first source, so the second may be null. The piece
                // replaces all that was gathered so far, in the model too.
                ASSERT_NE(CombineRgn(acc, piece, nullptr, RGN_COPY), ERROR);
                model = rectModel(r);
            } else {
                // The destination is also the first source, so the call has to cope with
                // overwriting its own input.
                ASSERT_NE(CombineRgn(acc, acc, piece, mode), ERROR);
                model = combineModel(model, rectModel(r), mode);
            }
            // Deleted before the comparison: the result must not depend on the piece that went
            // into it.
            ASSERT_TRUE(DeleteObject(piece));
            ASSERT_NO_FATAL_FAILURE(expectMatches(acc, model));
        }
        DeleteObject(acc);
    }
}

TEST(PlatformRegion, OffsetMovesEveryPixel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        HRGN acc = CreateRectRgn(0, 0, 0, 0);
        Model model;
        for (int step = 0; step < 5; ++step) {
            // Margin 4 keeps edges at 19 or below; moved by 4 and 3 they reach at most 23 and 22,
            // still on the grid.
            RECT r = randomRect(rng, 4);
            HRGN piece = CreateRectRgnIndirect(&r);
            CombineRgn(acc, acc, piece, RGN_OR);
            DeleteObject(piece);
            model = combineModel(model, rectModel(r), RGN_OR);
        }
        OffsetRgn(acc, 4, 3);
        Model moved;
        // Stops 3 rows and 4 columns early so that at() stays in range. The strips left out hold
        // no pixels thanks to the margin.
        for (int y = kLow; y < kLow + kSide - 3; ++y) {
            for (int x = kLow; x < kLow + kSide - 4; ++x) moved.at(x + 4, y + 3) = model.get(x, y);
        }
        ASSERT_NO_FATAL_FAILURE(expectMatches(acc, moved));
        DeleteObject(acc);
    }
}

// A band shape built in two different orders has one canonical form.
TEST(PlatformRegion, EqualSetsHaveEqualRectangles) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN hole = CreateRectRgn(3, 3, 6, 6);
    CombineRgn(a, a, hole, RGN_DIFF);
    HRGN b = CreateRectRgn(0, 0, 10, 3);
    // The parts of the frame around the hole that `b` lacks: left side, right side, bottom. They
    // arrive one by one, while `a` gets the same shape by cutting.
    const RECT parts[] = {{0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}};
    for (const RECT& p : parts) {
        HRGN r = CreateRectRgnIndirect(&p);
        CombineRgn(b, b, r, RGN_OR);
        DeleteObject(r);
    }
    EXPECT_TRUE(EqualRgn(a, b));
    std::vector<RECT> rects = pxhost::regionRects(a);
    // Top band, the two pieces beside the hole, bottom band, in that order. The top and bottom are
    // equal but not adjacent, so they stay apart.
    ASSERT_EQ(rects.size(), 4u);
    const RECT expected[] = {{0, 0, 10, 3}, {0, 3, 3, 6}, {6, 3, 10, 6}, {0, 6, 10, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[i].left, expected[i].left);
        EXPECT_EQ(rects[i].top, expected[i].top);
        EXPECT_EQ(rects[i].right, expected[i].right);
        EXPECT_EQ(rects[i].bottom, expected[i].bottom);
    }
    // Same bounding box as `a` but no hole, so comparing boxes alone would wrongly call them
    // equal.
    HRGN c = CreateRectRgn(0, 0, 10, 10);
    EXPECT_FALSE(EqualRgn(a, c));
    for (HRGN r : {a, b, c, hole}) DeleteObject(r);
}

TEST(PlatformRegion, ResultCodesAndEdgeCases) {
    // Left equals right, so there is no pixel even though it is four rows tall.
    HRGN empty = CreateRectRgn(5, 5, 5, 9);
    // Ones, so that the zeros expected of an empty region have to be written by the call.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
    HRGN flipped = CreateRectRgn(9, 8, 2, 1);  // edges are ordered
    EXPECT_EQ(GetRgnBox(flipped, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 9);
    EXPECT_EQ(box.bottom, 8);
    EXPECT_TRUE(PtInRegion(flipped, 2, 1));
    EXPECT_FALSE(PtInRegion(flipped, 9, 1));  // right edge excluded
    EXPECT_FALSE(PtInRegion(flipped, 2, 8));  // bottom edge excluded
    // Lies clear of `flipped` (x 20 to 30 against 2 to 9), so the union needs several rectangles
    // and the intersection is empty.
    HRGN other = CreateRectRgn(20, 0, 30, 5);
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(result, flipped, other, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(CombineRgn(result, flipped, other, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(result, flipped, flipped, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(result, flipped, nullptr, RGN_COPY), SIMPLEREGION);
    // 77 is not a combine mode, and the answer is ERROR rather than an empty region.
    EXPECT_EQ(CombineRgn(result, flipped, other, 77), ERROR);
    // Touching rectangles merge into one.
    HRGN right = CreateRectRgn(9, 1, 12, 8);
    EXPECT_EQ(CombineRgn(result, flipped, right, RGN_OR), SIMPLEREGION);
    // A move that would leave 32-bit coordinates is refused and changes nothing.
    EXPECT_EQ(OffsetRgn(result, INT32_MAX, 0), ERROR);
    EXPECT_EQ(GetRgnBox(result, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 12);
    // An empty region has no coordinates that could overflow, so even the largest move is
    // accepted.
    EXPECT_EQ(OffsetRgn(empty, INT32_MAX, INT32_MAX), NULLREGION);
    // A null buffer asks for the size: the header plus one RECT, since `result` is a single
    // rectangle. One byte less is refused with 0 and the exact size is filled.
    DWORD need = GetRegionData(result, 0, nullptr);
    EXPECT_EQ(need, sizeof(RGNDATAHEADER) + sizeof(RECT));
    std::vector<char> data(need);
    EXPECT_EQ(GetRegionData(result, need - 1, reinterpret_cast<RGNDATA*>(data.data())), 0u);
    EXPECT_EQ(GetRegionData(result, need, reinterpret_cast<RGNDATA*>(data.data())), need);
    EXPECT_EQ(reinterpret_cast<RGNDATA*>(data.data())->rdh.nCount, 1u);
    for (HRGN r : {empty, flipped, other, result, right}) EXPECT_TRUE(DeleteObject(r));
    // A deleted region is no longer a region.
    EXPECT_EQ(GetRgnBox(empty, &box), ERROR);
    EXPECT_FALSE(DeleteObject(empty));
}

// Packs a header and the rectangles into one block, the layout ExtCreateRegion reads. The bounding
// box in the header stays zero, so a correct result has to come from the rectangles. The block is
// gone on return; the region must own its data.
HRGN regionOf(const std::vector<RECT>& rects) {
    std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER header{sizeof header, RDH_RECTANGLES, DWORD(rects.size()), DWORD(rects.size() * sizeof(RECT)),
                         RECT{0, 0, 0, 0}};
    std::memcpy(data.data(), &header, sizeof header);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!rects.empty()) std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

// Any order, overlaps, touching and flipped edges: the exact union in one call.
TEST(PlatformRegion, ExtCreateRegionUnitesRectanglesInAnyOrder) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        // The count can be 0, which must still give a valid, empty region and not a null handle.
        std::vector<RECT> rects(rng() % 40);
        Model model;
        for (RECT& r : rects) {
            r = randomRect(rng);
            model = combineModel(model, rectModel(r), RGN_OR);
            // About one in four gets its left and right edges exchanged, after it was drawn into
            // the model, since rectModel needs ordered edges. The region has to put them back in
            // order itself.
            if (rng() % 4 == 0) std::swap(r.left, r.right);
        }
        HRGN region = regionOf(rects);
        ASSERT_NE(region, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectMatches(region, model));
        DeleteObject(region);
    }
}

TEST(PlatformRegion, ExtCreateRegionRefusesBadHeadersAndTransforms) {
    const std::vector<RECT> rects{{0, 0, 4, 4}, {8, 0, 9, 9}};
    std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + 2 * sizeof(RECT));
    RGNDATAHEADER header{sizeof header, RDH_RECTANGLES, 2, 2 * sizeof(RECT), RECT{0, 0, 9, 9}};
    // Each call rewrites the shared `data` block and returns a pointer into it, so a result is
    // good only until the next build. Each use below consumes it within the same statement.
    auto build = [&](const RGNDATAHEADER& h) {
        std::memcpy(data.data(), &h, sizeof h);
        std::memcpy(data.data() + sizeof h, rects.data(), 2 * sizeof(RECT));
        return reinterpret_cast<const RGNDATA*>(data.data());
    };
    const DWORD size = DWORD(data.size());
    RGNDATAHEADER more = header;
    more.nCount = 3;  // a rectangle beyond the data
    RGNDATAHEADER kind = header;
    kind.iType = 2;
    RGNDATAHEADER small = header;
    // Smaller than the header structure itself.
    small.dwSize = 16;
    EXPECT_EQ(ExtCreateRegion(nullptr, size, build(more)), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, size, build(kind)), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, size, build(small)), nullptr);
    // The header is right, but the last rectangle is one byte short of complete.
    EXPECT_EQ(ExtCreateRegion(nullptr, size - 1, build(header)), nullptr);
    EXPECT_EQ(ExtCreateRegion(nullptr, size, nullptr), nullptr);
    const XFORM scale{2, 0, 0, 2, 0, 0};
    // A scaling transform is refused, while the identity below is accepted and behaves like no
    // transform.
    EXPECT_EQ(ExtCreateRegion(&scale, size, build(header)), nullptr);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    HRGN region = ExtCreateRegion(&identity, size, build(header));
    ASSERT_NE(region, nullptr);
    // The rectangles overlap in rows 0 to 3 only, so the taller one is split at y = 4: both share
    // the first band, and the rest of the second forms its own.
    EXPECT_EQ(pxhost::regionRects(region), (std::vector<RECT>{{0, 0, 4, 4}, {8, 0, 9, 4}, {8, 4, 9, 9}}));
    DeleteObject(region);
}

// 65,536 separate pixels, given bottom row first: one call, the exact grid.
TEST(PlatformRegion, ExtCreateRegionOfManyPixels) {
    std::vector<RECT> rects;
    std::vector<RECT> expected;
    for (int y = 0; y < 256; ++y) {
        // One-pixel gaps in both directions keep anything from merging. They are listed by row,
        // then column, the order in which regionRects returns them.
        for (int x = 0; x < 256; ++x) expected.push_back({2 * x, 2 * y, 2 * x + 1, 2 * y + 1});
    }
    // Fully reversed input, so the rows and the pixels within them both have to be sorted.
    rects.assign(expected.rbegin(), expected.rend());
    HRGN region = regionOf(rects);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(pxhost::regionRects(region), expected);
    DeleteObject(region);
}

// Tall thin rectangles each a row lower than the last: every band holds a
// different set of them, so the exact union grows with the square of their
// number. Past the layer's limit the region is refused, as GDI refuses one it
// has no memory for, and no object is left behind.
TEST(PlatformRegion, ExtCreateRegionRefusesAUnionBeyondItsLimit) {
    const pxhost::LiveObjects before = pxhost::liveObjects();
    std::vector<RECT> stairs;
    // Rectangle i spans rows i to i + 2199. Each start and each end cuts a new band, so each of
    // the 2,200 is cut into 2,200 pieces: 4,840,000 in all.
    for (int i = 0; i < 2200; ++i) stairs.push_back({2 * i, i, 2 * i + 1, i + 2200});
    EXPECT_EQ(regionOf(stairs), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // The refused call must also have given back the region it may have begun.
    EXPECT_EQ(pxhost::liveObjects().regions, before.regions);
    // Still 2,200 rows tall, but only the 200 starts and 200 ends cut bands now: 199 on the way
    // in, one that holds all of them, 199 on the way out. Each rectangle lies in exactly 200 of
    // these.
    stairs.resize(200);  // 40,000 rectangles: well inside
    HRGN region = regionOf(stairs);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(pxhost::regionRects(region).size(), 200u * 200u);
    DeleteObject(region);
}

TEST(PlatformRegion, CreatingAndDeletingReusesObjects) {
    pxhost::LiveObjects before = pxhost::liveObjects();
    for (int i = 0; i < 100; ++i) {
        // i + 1 keeps the first region from being empty, and the widths differ so that no two
        // rounds ask for the same shape.
        HRGN r = CreateRectRgn(0, 0, i + 1, 3);
        DeleteObject(r);
    }
    // After 100 rounds the count is back where it began, so no deleted region is still held as
    // live.
    EXPECT_EQ(pxhost::liveObjects().regions, before.regions);
}

}  // namespace
