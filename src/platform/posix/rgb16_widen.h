// 16-bit pixels (5-6-5 or 5-5-5) widened to 8 bits a channel in vector lanes,
// by repeating their top bits as Channel::expand does: one widening for the
// kernels of every vector width (GCC's vector extensions).
#pragma once

#include <cstdint>

namespace pxgdi {

using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));
using Lanes32 = std::uint16_t __attribute__((vector_size(64)));

// Lane by lane: blue | green << 8, and red.
template <class Lanes, bool sixGreenBits>
inline __attribute__((always_inline)) void widen16(const Lanes& v, Lanes& blueGreen, Lanes& red) {
    const Lanes r = sixGreenBits ? v >> 11 : (v >> 10) & 31;
    const Lanes g = (v >> 5) & (sixGreenBits ? 63 : 31);
    const Lanes b = v & 31;
    const Lanes g8 = sixGreenBits ? (g << 2) | (g >> 4) : (g << 3) | (g >> 2);
    red = (r << 3) | (r >> 2);
    blueGreen = ((b << 3) | (b >> 2)) | (g8 << 8);
}

}  // namespace pxgdi
