#include "flz010/flzB.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "utils/little_endian.h"

FlzHashTable::Block FlzHashTable::beginBlock(std::size_t capacity) {
    // Stamps of earlier blocks stay below the new base; only when the stamps
    // would wrap is the table cleared, once in some 65000 full blocks.
    const std::uint32_t span = std::uint32_t(capacity);
    if (m_base + std::uint64_t(m_span) + span > UINT32_MAX) {
        std::fill(std::begin(m_entries), std::end(m_entries), 0u);
        m_base = 1;
    } else {
        m_base += m_span;
    }
    m_span = span;
    return Block(m_entries, m_base);
}

namespace {

// Wide loads and stores take the bytes in memory order; the hashes and the
// match patterns read them as little-endian numbers.
static_assert(std::endian::native == std::endian::little);

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

void store64(std::uint8_t* p, std::uint64_t value) { std::memcpy(p, &value, 8); }

// The first 8 bytes of a match from `distance` (3 or more) back, from one
// load. Below 8 bytes back the bytes past the period, not yet written, are
// masked off and the period is repeated by a multiply: its copies do not
// overlap, so nothing carries.
std::uint64_t firstEight(const std::uint8_t* source, std::size_t distance) {
    static constexpr std::uint64_t MASK[9] = {
        0, 0, 0, 0xFFFFFF, 0xFFFFFFFF, 0xFF'FFFFFFFF, 0xFFFF'FFFFFFFF, 0xFFFFFF'FFFFFFFF, ~0ull};
    static constexpr std::uint64_t REPEAT[9] = {0,
                                                0,
                                                0,
                                                0x0001'0000'0100'0001,
                                                0x0000'0001'0000'0001,
                                                0x0000'0100'0000'0001,
                                                0x0001'0000'0000'0001,
                                                0x0100'0000'0000'0001,
                                                1};
    const std::size_t period = std::min<std::size_t>(distance, 8);
    return (load64(source) & MASK[period]) * REPEAT[period];
}

// Turns a pattern of `distance` (3 to 7) bytes on by 8 mod distance bytes:
// the 8 bytes that follow it.
std::uint64_t turned(std::uint64_t pattern, std::size_t distance) {
    static constexpr unsigned TURN[8] = {0, 0, 0, 2, 0, 3, 2, 1};
    const unsigned down = 8 * TURN[distance];
    const unsigned up = 8 * unsigned(distance) - down;
    return pattern >> down | pattern << up;
}

// The result of a forward byte-by-byte copy of `length` bytes from `distance`
// (3 or more) bytes back, where source and destination may overlap, in steps
// that may write up to 15 bytes past the match: later items overwrite them,
// or they lie past the output; the buffer has room for them. A source 16 or
// more bytes back is copied 16 bytes at a time, one 8 to 15 back 8 at a time.
// Nearer, the 16 bytes of the period's pattern are stored again and again,
// each time as many whole periods on as fit in 16 bytes, so that no load waits
// for the stores before it.
void copyWide(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* const source = out - distance;
    if (distance >= 16) {
        for (std::size_t i = 0; i < length; i += 16) std::memcpy(out + i, source + i, 16);
    } else if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, source + i, 8);
    } else {
        static constexpr std::size_t STEP[8] = {0, 0, 0, 15, 16, 15, 12, 14};
        std::uint64_t pattern[2];
        pattern[0] = firstEight(source, distance);
        pattern[1] = turned(pattern[0], distance);
        for (std::size_t i = 0; i < length; i += STEP[distance]) std::memcpy(out + i, pattern, 16);
    }
}

// A match copied into an output with `room` bytes left from its start: wide
// steps where 16 bytes are spare past it, byte by byte where they are not.
void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length, std::size_t room) {
    if (room - length >= 16) {
        copyWide(out, distance, length);
        return;
    }
    const std::uint8_t* const source = out - distance;
    for (std::size_t i = 0; i < length; ++i) out[i] = source[i];
}

// Where the decoding of a block stands.
struct Cursor {
    const std::uint8_t* in;
    std::size_t out;   // bytes written
    std::size_t next;  // the next position to enter in the table (out - 2 to out)
    // The control bits still to take, above them a stop bit: 1 when the group
    // is used up.
    std::uint64_t control;
};

// Room that one pass of the fast loop may use: a control word, up to 32
// literals read and written 16 bytes at a time, a long match's three bytes;
// and 32 literals followed by a short match of at most 17 bytes written in
// 8-byte steps.
constexpr std::size_t FAST_INPUT = 4 + 32 + 3 + 25;
constexpr std::size_t FAST_OUTPUT = 32 + 24 + 8;

// The items of a block while both the block and the output have the room of
// a full pass left: no test of an item against the end of either. Returns
// false for a match that names no earlier position.
bool decodeWithRoom(FlzHashTable::Block table, Cursor& cursor, const std::uint8_t* end,
                    std::uint8_t* output, std::size_t capacity) {
    const std::uint8_t* in = cursor.in;
    std::size_t out = cursor.out;
    std::size_t next = cursor.next;
    std::uint64_t control = cursor.control;
    bool valid = true;

    while (std::size_t(end - in) >= FAST_INPUT && capacity - out >= FAST_OUTPUT) {
        if (control == 1) {
            control = ns17::load32(in) | std::uint64_t(1) << 32;
            in += 4;
        }
        if ((control & 1) == 0) {
            const unsigned literals = unsigned(std::countr_zero(control));
            std::memcpy(output + out, in, 16);
            if (literals > 16) std::memcpy(output + out + 16, in + 16, 16);
            // Positions left from before the stretch take their third byte
            // from it; then every position whose three bytes are literals.
            for (; next < out && next + 2 < out + literals; ++next) {
                table.enter(flzHash(output + next), next);
            }
            for (unsigned j = 0; j + 2 < literals; ++j) {
                table.enter(flzHashOf(ns17::load32(in + j)), out + j);
            }
            next = std::max(next + 2, out + literals) - 2;
            in += literals;
            out += literals;
            control >>= literals;
            if (control == 1) continue;
        }
        control >>= 1;

        const unsigned word = ns17::load16(in);
        const unsigned hash = word >> 4;
        const std::size_t source = table.find(hash, out);
        if (source == out) {
            valid = false;
            break;
        }
        // The two positions before the match take their last bytes from its
        // source, which lies at least three bytes back.
        if (next < out) {
            const std::uint32_t bytes = ns17::load16(output + out - 2) |
                                        std::uint32_t(ns17::load16(output + source)) << 16;
            table.enterIf(next + 2 == out, flzHashOf(bytes), out - 2);
            table.enter(flzHashOf(bytes >> 8), out - 1);
        }
        table.enter(hash, out);

        const std::size_t distance = out - source;
        std::size_t length = word & 0xF;
        if (length != 0) {
            length += 2;
            in += 2;
            // At most 17 bytes, in three 8-byte steps.
            const std::uint8_t* const from = output + source;
            std::uint8_t* const to = output + out;
            const std::uint64_t first = firstEight(from, distance);
            store64(to, first);
            if (length > 8) {
                if (distance >= 8) {
                    store64(to + 8, load64(from + 8));
                    store64(to + 16, load64(from + 16));
                } else {
                    const std::uint64_t second = turned(first, distance);
                    store64(to + 8, second);
                    store64(to + 16, turned(second, distance));
                }
            }
        } else {
            length = in[2];
            in += 3;
            if (length < FLZB_MIN_MATCH || length > capacity - out) {
                valid = false;
                break;
            }
            copyMatch(output + out, distance, length, capacity - out);
        }
        out += length;
        next = out;
    }
    cursor = {in, out, next, control};
    return valid;
}

// The items of a block, each tested against the ends of block and output.
std::int32_t decodeToTheEnd(FlzHashTable::Block table, Cursor cursor, const std::uint8_t* end,
                            std::uint8_t* output, std::size_t capacity) {
    const std::uint8_t* in = cursor.in;
    std::size_t out = cursor.out;
    std::size_t next = cursor.next;
    std::uint64_t control = cursor.control;

    while (in < end) {
        if (control == 1) {
            if (4 > std::size_t(end - in)) return FLZB_CORRUPT;
            control = ns17::load32(in) | std::uint64_t(1) << 32;
            in += 4;
            if (in == end) return FLZB_CORRUPT;  // a control word with no item
        }
        if ((control & 1) == 0) {
            // A stretch of literals: as many as the control bits say, cut by
            // the end of the block; past the end of the output it is corrupt,
            // after the literals that still fit.
            const std::size_t literals =
                std::min<std::size_t>(std::countr_zero(control), std::size_t(end - in));
            if (literals > capacity - out) {
                std::copy_n(in, capacity - out, output + out);
                return FLZB_CORRUPT;
            }
            std::memcpy(output + out, in, literals);
            in += literals;
            out += literals;
            control >>= literals;
            for (; next + 2 < out; ++next) table.enter(flzHash(output + next), next);
            continue;
        }
        control >>= 1;

        if (2 > std::size_t(end - in)) return FLZB_CORRUPT;
        const unsigned word = ns17::load16(in);
        std::size_t length = word & 0xF;
        if (length != 0) {
            length += 2;
            in += 2;
        } else {
            if (3 > std::size_t(end - in)) return FLZB_CORRUPT;
            length = in[2];
            in += 3;
            if (length < FLZB_MIN_MATCH) return FLZB_CORRUPT;
        }
        const unsigned hash = word >> 4;
        const std::size_t source = table.find(hash, out);
        if (source == out) return FLZB_CORRUPT;
        if (length > capacity - out) return FLZB_CORRUPT;

        copyMatch(output + out, out - source, length, capacity - out);
        for (; next < out; ++next) table.enter(flzHash(output + next), next);
        // The match starts with the three bytes of its source, whose hash it names.
        table.enter(hash, out);
        out += length;
        next = out;
    }
    return std::int32_t(out);
}

}  // namespace

std::int32_t flzB_decompress(FlzHashTable& table, const std::uint8_t* block, std::size_t length,
                             std::uint8_t* output, std::size_t capacity) {
    const FlzHashTable::Block entries = table.beginBlock(capacity);
    Cursor cursor{block, 0, 0, 1};
    if (!decodeWithRoom(entries, cursor, block + length, output, capacity)) return FLZB_CORRUPT;
    return decodeToTheEnd(entries, cursor, block + length, output, capacity);
}
