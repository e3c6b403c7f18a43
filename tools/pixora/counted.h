// A count with its noun: "1 frame", "16 frames".
#pragma once

#include <cstddef>
#include <string>

namespace tool {

inline std::string counted(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace tool
