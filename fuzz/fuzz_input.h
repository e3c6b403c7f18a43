// The layout of every fuzz input, read from the front so that seeds can be
// written by the same rules (fuzz_seeds.cpp):
//
//   input   := screen message*
//   screen  := 8 bytes, see screen_choice.h
//   message := kind (1) record (4: type, parameter, count LE) body
//   body    := n (2 LE) n bytes, m (2 LE), k (2 LE)
//
// A body is its n bytes followed by k more copies of their last m bytes, so
// that a small input can carry a body far beyond 64 KB (a plain frame of a
// 32767-pixel canvas, tens of thousands of rectangles). Past the end of the
// input every field reads as zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pxfuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : FuzzInput(bytes.data(), bytes.size()) {}

    bool empty() const { return m_position >= m_size; }
    std::size_t remaining() const { return m_size - std::min(m_position, m_size); }

    std::uint8_t u8() { return empty() ? 0 : m_data[m_position++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | std::uint32_t(u16()) << 16; }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }

    // Up to n bytes, fewer where the input ends.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        const std::size_t taken = std::min(n, remaining());
        const std::span<const std::uint8_t> result(m_data + m_position, taken);
        m_position += taken;
        return result;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// A message body: literal bytes, then `repeats` copies of their last
// `tailBytes` bytes.
struct Body {
    std::span<const std::uint8_t> bytes;
    std::size_t tailBytes = 0;
    std::size_t repeats = 0;

    std::size_t size() const { return bytes.size() + tailBytes * repeats; }
};

inline Body readBody(FuzzInput& in) {
    Body body;
    body.bytes = in.bytes(in.u16());
    body.tailBytes = std::min<std::size_t>(in.u16(), body.bytes.size());
    body.repeats = in.u16();
    return body;
}

// Appends the body's bytes to out, at most limit of them.
inline void appendBody(const Body& body, std::size_t limit, std::vector<std::uint8_t>& out) {
    const std::size_t end = out.size() + std::min(body.size(), limit);
    out.insert(out.end(), body.bytes.begin(), body.bytes.begin() + std::min(body.bytes.size(), limit));
    const std::span<const std::uint8_t> tail = body.bytes.last(body.tailBytes);
    for (std::size_t i = 0; i < body.repeats && out.size() < end; ++i) {
        out.insert(out.end(), tail.begin(), tail.end());
    }
    out.resize(end);
}

struct Record {
    std::uint8_t type;
    std::uint8_t param;
    std::uint16_t count;
};

inline Record readRecord(FuzzInput& in) {
    const std::uint8_t type = in.u8();
    const std::uint8_t param = in.u8();
    return Record{type, param, in.u16()};
}

// The writer side, for seeds.
class InputWriter {
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v)); u8(std::uint8_t(v >> 8)); }
    void raw(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    // One message; a body above 65535 bytes must be given as bytes and a
    // repeated tail.
    void message(std::uint8_t kind, Record record, std::span<const std::uint8_t> body,
                 std::uint16_t tailBytes = 0, std::uint16_t repeats = 0) {
        u8(kind);
        u8(record.type);
        u8(record.param);
        u16(record.count);
        u16(static_cast<std::uint16_t>(body.size()));
        raw(body.first(std::min<std::size_t>(body.size(), 0xFFFF)));
        u16(tailBytes);
        u16(repeats);
    }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace pxfuzz
