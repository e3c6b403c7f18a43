// The viewer's payload stream over one message body of a fuzz input. A Read
// that needs more than is left delivers nothing and fails, as a connection
// that closed would. The stream object stays with its screen decoder (whose
// payload reader keeps the first stream it was given); each message gives it
// a new body.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "pixora/PixoraMobile.h"

namespace pxfuzz {

// Bodies longer than this fail their reads there: enough for every limit a
// message can reach, small enough to stay far below a second per input.
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;

class BodyStream final : public IPayloadStream {
public:
    void setBody(const Body& body) {
        m_body = body;
        m_size = std::min(body.size(), kMaxBodyBytes);
        m_position = 0;
    }
    void clear() { setBody(Body{}); }

    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (length < 0 || std::size_t(length) > m_size - m_position) return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t left = std::size_t(length);
        while (left > 0) {
            const std::size_t at = m_position;
            const std::size_t literal = m_body.bytes.size();
            std::size_t run;
            const std::uint8_t* from;
            if (at < literal) {
                from = m_body.bytes.data() + at;
                run = literal - at;
            } else {
                const std::size_t inTail = (at - literal) % m_body.tailBytes;
                from = m_body.bytes.data() + literal - m_body.tailBytes + inTail;
                run = m_body.tailBytes - inTail;
            }
            run = std::min(run, left);
            std::memcpy(out, from, run);
            out += run;
            left -= run;
            m_position += run;
        }
        return 1;
    }

private:
    Body m_body;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
};

}  // namespace pxfuzz
