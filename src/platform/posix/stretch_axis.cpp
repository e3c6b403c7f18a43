#include "stretch_axis.h"

#include <algorithm>

namespace pxgdi {
namespace {

// The least integer not below a / b, for b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Weights in units of 1/65536 of the covered part, summing exactly: the
// largest share takes what rounding leaves.
void normalise(std::vector<Tap>& taps, std::size_t begin, std::int64_t total) {
    std::uint32_t sum = 0;
    std::size_t largest = begin;
    for (std::size_t k = begin; k < taps.size(); ++k) {
        if (taps[k].weight > taps[largest].weight) largest = k;
        taps[k].weight = std::uint32_t(std::int64_t(taps[k].weight) * kUnit / total);
        sum += taps[k].weight;
    }
    taps[largest].weight += kUnit - sum;
}

// The source pixel that Windows' stepping gives destination pixel i.
std::int64_t steppedSource(std::int64_t i, std::int64_t n, std::int64_t m, Sampling sampling) {
    if (m <= n) {
        return ((2 * i + 1) * m - 1) / (2 * n);
    }
    // The group of destination pixel k starts at the first u with (2u + 1) n - 1 >= 2mk.
    auto groupStart = [&](std::int64_t k, std::int64_t length) { return ceilDiv(2 * length * k + 1 - n, 2 * n); };
    if (sampling == Sampling::StepsDown) {
        return groupStart(i, m);
    }
    // A one-pixel row is shrunk from one source pixel fewer.
    const std::int64_t length = n == 1 ? m - 1 : m;
    return groupStart(i + 1, length) - 1;
}

}  // namespace

void buildAxis(Axis& axis, std::int64_t first, std::int64_t end, std::int64_t n, std::int64_t m,
               std::int64_t origin, std::int64_t size, Sampling sampling) {
    axis.first = first;
    axis.start.clear();
    axis.taps.clear();
    // Source offsets u inside the surface.
    const std::int64_t uLow = std::max<std::int64_t>(0, -origin);
    const std::int64_t uHigh = std::min<std::int64_t>(m, size - origin);
    if (sampling == Sampling::Groups && m <= n) sampling = Sampling::StepsDown;  // nothing is dropped
    for (std::int64_t i = first; i < end; ++i) {
        axis.start.push_back(std::uint32_t(axis.taps.size()));
        if (sampling == Sampling::StepsAcross || sampling == Sampling::StepsDown) {
            const std::int64_t u = steppedSource(i, n, m, sampling);
            if (u >= uLow && u < uHigh) axis.taps.push_back({int(origin + u), kUnit});
            continue;
        }
        if (sampling == Sampling::Groups) {
            // Centres (2u + 1) n / 2m inside [i, i + 1).
            const std::int64_t u0 = std::max(uLow, ceilDiv(2 * m * i - n, 2 * n));
            const std::int64_t u1 = std::min(uHigh, ceilDiv(2 * m * (i + 1) - n, 2 * n));
            for (std::int64_t u = u0; u < u1; ++u) axis.taps.push_back({int(origin + u), kUnit});
            continue;
        }
        // The footprint [i m, (i + 1) m) against source pixels [u n, (u + 1) n).
        const std::int64_t u0 = std::max(uLow, i * m / n);
        const std::int64_t u1 = std::min(uHigh, ((i + 1) * m + n - 1) / n);
        if (u0 >= u1) continue;
        const std::size_t begin = axis.taps.size();
        std::int64_t total = 0;
        for (std::int64_t u = u0; u < u1; ++u) {
            const std::int64_t covered = std::min((u + 1) * n, (i + 1) * m) - std::max(u * n, i * m);
            total += covered;
            axis.taps.push_back({int(origin + u), std::uint32_t(covered)});
        }
        normalise(axis.taps, begin, total);
    }
    axis.start.push_back(std::uint32_t(axis.taps.size()));
}

}  // namespace pxgdi
