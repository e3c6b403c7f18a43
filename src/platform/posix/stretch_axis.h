// Which source pixels, with which weights, make each destination pixel along
// one axis of a stretch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxgdi {

constexpr std::uint32_t kUnit = 1u << 16;  // the weights of one destination pixel sum to this

struct Tap {
    int source;
    std::uint32_t weight;
};

// Windows steps through an axis as along a line drawn from (0, 0) to (m, n),
// deciding each step at the midpoint: enlarging, destination pixel i takes
// source pixel ((2i + 1) m - 1) / 2n; shrinking, source pixel u falls on
// destination pixel ((2u + 1) n - 1) / 2m. Where the centres tie it takes the
// lower pixel, so it is not the source pixel under the destination's centre.
enum class Sampling {
    StepsAcross,  // one source pixel each; a shrink keeps the last of a group (as a row is shrunk)
    StepsDown,    // one source pixel each; a shrink keeps the first of a group (rows are dropped whole)
    Area,         // the source pixels the footprint covers, weighted by the area covered
    Groups,       // shrinking: every source pixel whose centre falls in the destination pixel
};

// For each destination offset of [first, end) along one axis: its taps.
struct Axis {
    std::int64_t first = 0;
    std::vector<std::uint32_t> start;  // size end - first + 1, into taps
    std::vector<Tap> taps;

    std::size_t count(std::int64_t i) const { return start[std::size_t(i - first + 1)] - start[std::size_t(i - first)]; }
    const Tap* of(std::int64_t i) const { return taps.data() + start[std::size_t(i - first)]; }
};

// Destination extent n over source extent m starting at origin, along an
// axis whose source surface is size pixels long; taps outside it are left out.
void buildAxis(Axis& axis, std::int64_t first, std::int64_t end, std::int64_t n, std::int64_t m,
               std::int64_t origin, std::int64_t size, Sampling sampling);

}  // namespace pxgdi
