// A viewer's payload stream over bytes held in memory, for tests. It can be
// told to fail at a chosen offset and counts the reads made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace pxtest {

class ByteStream final : public IPayloadStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::span<const std::uint8_t> bytes) { append(bytes); }

    void append(std::span<const std::uint8_t> bytes);
    void append(std::initializer_list<std::uint8_t> bytes) { append(std::span(bytes.begin(), bytes.size())); }

    // A Read that needs the byte at offset (or any later one) returns 0 and
    // delivers nothing, as does a Read past the end.
    void failAt(std::size_t offset) { m_failAt = offset; }

    // What a viewer does with the rest of a message that failed: drops it.
    void skipRest() { m_position = m_bytes.size(); }

    std::int32_t Read(void* buffer, std::int32_t length) override;

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    int reads() const { return m_reads; }
    int failedReads() const { return m_failedReads; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_failAt = SIZE_MAX;
    int m_reads = 0;
    int m_failedReads = 0;
};

}  // namespace pxtest
