#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pixora/copy_rect_order.h"

namespace {

struct Entry {
    std::int16_t left, top, right, bottom;
    bool operator==(const Entry&) const = default;
};

using Precedes = bool (*)(const Entry&, const Entry&);

bool rightAndUp(const Entry& a, const Entry& b) {
    return a.top < b.top || (a.top == b.top && a.left > b.left);
}
bool leftAndDown(const Entry& a, const Entry& b) {
    return a.top > b.top || (a.top == b.top && a.left < b.left);
}

// The reference order: for each position from the first, the first remaining
// entry that no later one strictly precedes is swapped into place.
std::vector<Entry> selectionOrder(std::vector<Entry> entries, Precedes precedes) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (precedes(entries[j], entries[best])) best = j;
        }
        std::swap(entries[i], entries[best]);
    }
    return entries;
}

std::vector<Entry> copyOrder(CopyRectOrder& order, const std::vector<Entry>& entries, std::int16_t dx,
                             std::int16_t dy) {
    static_assert(sizeof(Entry) == 8);
    std::vector<std::uint8_t> bytes(8 * entries.size());
    if (!entries.empty()) std::memcpy(bytes.data(), entries.data(), bytes.size());
    EXPECT_TRUE(order.prepare(bytes.data(), entries.size(), dx, dy));
    std::vector<Entry> ordered;
    for (std::size_t step = 0; step < entries.size(); ++step) ordered.push_back(entries[order[step]]);
    return ordered;
}

// Random lists in the sender's order (by top, then left), their corners drawn
// from `span` values around zero so that small spans repeat keys.
std::vector<Entry> senderList(std::mt19937& random, std::size_t count, int span) {
    std::uniform_int_distribution<int> coordinate(-span / 2, span - span / 2);
    std::vector<Entry> entries(count);
    for (Entry& e : entries) {
        e.left = std::int16_t(coordinate(random));
        e.top = std::int16_t(coordinate(random));
        e.right = std::int16_t(e.left + 1 + int(random() % 9));
        e.bottom = std::int16_t(e.top + 1 + int(random() % 9));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.top < b.top || (a.top == b.top && a.left < b.left);
    });
    return entries;
}

bool distinctKeys(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), rightAndUp);
    return std::adjacent_find(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
               return a.top == b.top && a.left == b.left;
           }) == entries.end();
}

struct SortedShift {
    std::int16_t dx, dy;
    Precedes precedes;
};

// With distinct keys the sorted directions give exactly the selection's
// order; with repeated keys the order is the stable sort by the key, which
// keeps the sender's order wherever the key gives none. One object serves
// lists of every length, as a decoder's does.
TEST(CopyRectOrder, SortedDirectionsMatchTheSelectionOrder) {
    std::mt19937 random(17);
    CopyRectOrder order;
    int distinct = 0, repeated = 0;
    for (const SortedShift s : {SortedShift{3, -2, rightAndUp}, SortedShift{-3, 2, leftAndDown},
                                SortedShift{1, -32768, rightAndUp}, SortedShift{-32768, 1, leftAndDown}}) {
        for (const std::size_t count : {1u, 2u, 3u, 17u, 200u, 1000u, 64u}) {
            for (const int span : {8, 60, 65535}) {
                const std::vector<Entry> entries = senderList(random, count, span);
                const std::vector<Entry> ordered = copyOrder(order, entries, s.dx, s.dy);
                if (distinctKeys(entries)) {
                    ++distinct;
                    EXPECT_EQ(ordered, selectionOrder(entries, s.precedes)) << count << " over " << span;
                } else {
                    ++repeated;
                    std::vector<Entry> stable = entries;
                    std::stable_sort(stable.begin(), stable.end(), s.precedes);
                    EXPECT_EQ(ordered, stable) << count << " over " << span;
                }
            }
        }
    }
    EXPECT_GT(distinct, 20);
    EXPECT_GT(repeated, 20);
}

struct ListShift {
    std::int16_t dx, dy;
    bool backward;
};

class CopyRectListOrder : public testing::TestWithParam<ListShift> {};

// The other directions copy the list as it came, from last to first when
// nothing moves left or up.
TEST_P(CopyRectListOrder, KeepsTheSendersList) {
    std::mt19937 random(5);
    std::vector<Entry> entries = senderList(random, 50, 40);
    CopyRectOrder order;
    const std::vector<Entry> ordered = copyOrder(order, entries, GetParam().dx, GetParam().dy);
    if (GetParam().backward) std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(ordered, entries);
}

INSTANTIATE_TEST_SUITE_P(Directions, CopyRectListOrder,
                         testing::Values(ListShift{0, 0, true}, ListShift{4, 0, true}, ListShift{0, 4, true},
                                         ListShift{4, 4, true}, ListShift{-4, 0, false},
                                         ListShift{0, -4, false}, ListShift{-4, -4, false}));

}  // namespace
