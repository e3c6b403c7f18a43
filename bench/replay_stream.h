// A payload stream over bytes in memory that starts again from the first byte
// on rewind, for benchmarks that decode the same messages over and over.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "pixora/PixoraMobile.h"

namespace pxbench {

class ReplayStream final : public IPayloadStream {
public:
    explicit ReplayStream(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (length < 0 || std::size_t(length) > m_bytes.size() - m_position) return 0;
        std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(length));
        m_position += std::size_t(length);
        return 1;
    }

    void rewind() { m_position = 0; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace pxbench
