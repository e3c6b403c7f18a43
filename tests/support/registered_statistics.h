// The rectangle decoders' statistics record for unit suites: registered in the
// process setting while alive, both counters at `initial` until a decoder
// writes them.
#pragma once

#include <cstdint>

#include "pixora/process_settings.h"

namespace pxtest {

struct RegisteredStatistics : DecodeStatistics {
    explicit RegisteredStatistics(std::int32_t initial = -7) : DecodeStatistics{initial, initial} {
        s_decodeStatistics = this;
    }
    ~RegisteredStatistics() { s_decodeStatistics = nullptr; }
    RegisteredStatistics(const RegisteredStatistics&) = delete;
    RegisteredStatistics& operator=(const RegisteredStatistics&) = delete;
};

}  // namespace pxtest
