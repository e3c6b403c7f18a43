// A payload stream over bytes in memory: what the library reads a message's
// body from. Read must deliver all `length` bytes and return nonzero, or
// return 0; the library never asks for a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "pixora/PixoraMobile.h"

class ByteStream : public IPayloadStream {
public:
    // The bytes the next message's body is read from, from their first.
    void expose(std::span<const std::uint8_t> bytes) {
        m_bytes = bytes;
        m_position = 0;
    }
    std::size_t position() const { return m_position; }
    bool allRead() const { return m_position == m_bytes.size(); }

    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (length < 0 || std::size_t(length) > m_bytes.size() - m_position) return 0;
        if (length > 0) std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(length));
        m_position += std::size_t(length);
        return 1;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};
