#include "pixora/rleDec.h"

#include <cstring>

#include "pixora/icomp_stream.h"
#include "utils/logger.h"

namespace {

void fill16(std::uint8_t* output, std::uint16_t value, std::size_t count) {
    const std::uint32_t pair = value | std::uint32_t(value) << 16;
    for (std::size_t i = 0; i + 1 < count; i += 2) std::memcpy(output + 2 * i, &pair, 4);
    if (count & 1) std::memcpy(output + 2 * (count - 1), &value, 2);
}

std::uint16_t loadWord(const std::uint8_t* bytes) { return std::uint16_t(bytes[0] | bytes[1] << 8); }

}  // namespace

RleDec::RleDec(int sampleSize) {
    PX_TRACE_SCOPE("RleDec::RleDec");
    if (sampleSize == 1) {
        m_decode = &RleDec::decode1;
        ns17::debugPrint("set decode1");
    } else if (sampleSize == 2) {
        m_decode = &RleDec::decode2;
        ns17::debugPrint("set decode2");
    }
}

void RleDec::decode(std::size_t n, std::uint8_t* output, icomp_stream& reader) {
    PX_ASSERT(m_decode);
    (this->*m_decode)(n, output, reader);
}

void RleDec::decode1(std::size_t n, std::uint8_t* output, icomp_stream& reader) {
    const auto value = static_cast<std::uint8_t>(m_runValue);
    if (m_runCount >= n) {
        std::memset(output, value, n);
        m_runCount = std::uint16_t(m_runCount - n);
        return;
    }
    std::memset(output, value, m_runCount);
    output += m_runCount;
    n -= m_runCount;
    m_runCount = 0;

    while (n > 0) {
        std::uint8_t token;
        reader.getByte(&token);
        if (token < 0xFE) {
            *output++ = token;
            --n;
            continue;
        }
        if (token == 0xFE) {
            std::uint8_t count;
            reader.getByte(&count);
            m_runCount = count;
        } else {
            std::uint8_t count[2];
            reader.getWord(count);
            m_runCount = loadWord(count);
        }
        std::uint8_t runValue;
        reader.getByte(&runValue);
        m_runValue = runValue;
        if (m_runCount >= n) {
            std::memset(output, runValue, n);
            m_runCount = std::uint16_t(m_runCount - n);
            return;
        }
        std::memset(output, runValue, m_runCount);
        output += m_runCount;
        n -= m_runCount;
        m_runCount = 0;
    }
}

void RleDec::decode2(std::size_t n, std::uint8_t* output, icomp_stream& reader) {
    if (m_runCount >= n) {
        fill16(output, m_runValue, n);
        m_runCount = std::uint16_t(m_runCount - n);
        return;
    }
    fill16(output, m_runValue, m_runCount);
    output += 2 * std::size_t(m_runCount);
    n -= m_runCount;
    m_runCount = 0;

    while (n > 0) {
        std::uint8_t word[2];
        reader.getWord(word);
        if (loadWord(word) != 0xFFFF) {
            std::memcpy(output, word, 2);
            output += 2;
            --n;
            continue;
        }
        reader.getWord(word);
        m_runCount = loadWord(word);
        reader.getWord(word);
        m_runValue = loadWord(word);
        if (m_runCount >= n) {
            fill16(output, m_runValue, n);
            m_runCount = std::uint16_t(m_runCount - n);
            return;
        }
        fill16(output, m_runValue, m_runCount);
        output += 2 * std::size_t(m_runCount);
        n -= m_runCount;
        m_runCount = 0;
    }
}
