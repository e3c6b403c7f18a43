// The screens the benches measure at, by their rows: 1920x1080 and
// 3840x2160, passed as the benchmark argument "rows" so that every row of the
// table comes at both sizes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace pxbench {

struct ScreenSize {
    int width;
    int height;
};

inline const std::vector<std::int64_t> SCREEN_ROWS = {1080, 2160};

// 16:9, as both sizes are.
inline ScreenSize screenOfRows(std::int64_t rows) { return {int(rows * 16 / 9), int(rows)}; }

}  // namespace pxbench
