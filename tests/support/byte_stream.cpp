#include "byte_stream.h"

#include <algorithm>
#include <cstring>

namespace pxtest {

void ByteStream::append(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::int32_t ByteStream::Read(void* buffer, std::int32_t length) {
    ++m_reads;
    const std::size_t limit = std::min(m_bytes.size(), m_failAt);
    if (length < 0 || std::size_t(length) > limit - std::min(limit, m_position)) {
        ++m_failedReads;
        return 0;
    }
    if (length > 0) std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(length));
    m_position += std::size_t(length);
    return 1;
}

}  // namespace pxtest
