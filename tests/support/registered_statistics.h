// The rectangle decoders' statistics record for unit suites: registered in the
// process setting while alive, both counters at `initial` (kUnwritten unless
// given) until a decoder writes them.
#pragma once

#include <cstdint>

#include "pixora/process_settings.h"

namespace pxtest {

// A value no decoder writes, so that a counter left alone shows.
inline constexpr std::int32_t kUnwritten = -7;

struct RegisteredStatistics : DecodeStatistics {
    explicit RegisteredStatistics(std::int32_t initial = kUnwritten) : DecodeStatistics{initial, initial} {
        s_decodeStatistics = this;
    }
    ~RegisteredStatistics() { s_decodeStatistics = nullptr; }
    RegisteredStatistics(const RegisteredStatistics&) = delete;
    RegisteredStatistics& operator=(const RegisteredStatistics&) = delete;
};

}  // namespace pxtest
