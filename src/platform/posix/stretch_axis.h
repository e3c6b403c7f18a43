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

enum class Sampling {
    Nearest,  // the source pixel under the centre of the destination pixel
    Area,     // the source pixels the footprint covers, weighted by the area covered
    Groups,   // shrinking: every source pixel whose centre falls in the destination pixel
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
