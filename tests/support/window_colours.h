// A window's pixels as 0xRRGGBB values, row by row, for comparing windows.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "posix/host.h"

namespace pxtest {

inline std::vector<std::uint32_t> windowColours(const pxhost::WindowPixels& w) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, w.bits + std::ptrdiff_t(y) * w.stride + 4 * x, 4);
            out.push_back(p & 0xFFFFFF);
        }
    }
    return out;
}

}  // namespace pxtest
