#include "flz010/flzB.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "utils/little_endian.h"

#if defined(__SSE2__) && SIZE_MAX == UINT32_MAX
#include <emmintrin.h>
#endif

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

// The byte pattern of a match, 8 bytes of it. On a 32-bit target it lives in
// the low half of an SSE2 register: the 64-bit masks, shifts and multiplies
// below would take pairs of the few general registers there are.
#if defined(__SSE2__) && SIZE_MAX == UINT32_MAX
using Eight = __m128i;
Eight loadEight(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
void storeEight(std::uint8_t* p, Eight value) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), value); }
// Shifts by 64 bits or more give 0.
Eight shiftedUp(Eight value, unsigned bits) { return _mm_sll_epi64(value, _mm_cvtsi32_si128(int(bits))); }
Eight shiftedDown(Eight value, unsigned bits) { return _mm_srl_epi64(value, _mm_cvtsi32_si128(int(bits))); }
Eight either(Eight a, Eight b) { return _mm_or_si128(a, b); }

// The first 8 bytes of a match from `distance` (3 or more) back, from one
// load. Below 8 bytes back the bytes past the period, not yet written, are
// masked off and the period is repeated twice on (three copies in all, for
// a period of 3 bytes): its copies do not overlap. From 8 bytes back the
// shifts give 0.
Eight firstEight(const std::uint8_t* source, std::size_t distance) {
    static constexpr std::uint64_t MASK[9] = {
        0, 0, 0, 0xFFFFFF, 0xFFFFFFFF, 0xFF'FFFFFFFF, 0xFFFF'FFFFFFFF, 0xFFFFFF'FFFFFFFF, ~0ull};
    const std::size_t period = std::min<std::size_t>(distance, 8);
    const unsigned bits = 8 * unsigned(period);
    const Eight mask = loadEight(reinterpret_cast<const std::uint8_t*>(&MASK[period]));
    const Eight once = _mm_and_si128(loadEight(source), mask);
    const Eight twice = either(once, shiftedUp(once, bits));
    return either(twice, shiftedUp(twice, 2 * bits));
}
#else
using Eight = std::uint64_t;
Eight loadEight(const std::uint8_t* p) {
    Eight value;
    std::memcpy(&value, p, 8);
    return value;
}
void storeEight(std::uint8_t* p, Eight value) { std::memcpy(p, &value, 8); }
Eight shiftedUp(Eight value, unsigned bits) { return value << bits; }
Eight shiftedDown(Eight value, unsigned bits) { return value >> bits; }
Eight either(Eight a, Eight b) { return a | b; }

// The first 8 bytes of a match from `distance` (3 or more) back, from one
// load. Below 8 bytes back the bytes past the period, not yet written, are
// masked off and the period is repeated by a multiply: its copies do not
// overlap, so nothing carries.
Eight firstEight(const std::uint8_t* source, std::size_t distance) {
    struct Period {
        std::uint64_t mask;
        std::uint64_t repeat;
    };
    // One table, so that a pass finds both with one address.
    static constexpr Period PERIOD[9] = {{0, 0},
                                         {0, 0},
                                         {0, 0},
                                         {0xFFFFFF, 0x0001'0000'0100'0001},
                                         {0xFFFFFFFF, 0x0000'0001'0000'0001},
                                         {0xFF'FFFFFFFF, 0x0000'0100'0000'0001},
                                         {0xFFFF'FFFFFFFF, 0x0001'0000'0000'0001},
                                         {0xFFFFFF'FFFFFFFF, 0x0100'0000'0000'0001},
                                         {~0ull, 1}};
    const Period& period = PERIOD[std::min<std::size_t>(distance, 8)];
    return (loadEight(source) & period.mask) * period.repeat;
}
#endif

// Turns a pattern of `distance` (3 to 7) bytes on by 8 mod distance bytes:
// the 8 bytes that follow it (shifts below 64 bits).
Eight turned(Eight pattern, std::size_t distance) {
    static constexpr unsigned TURN[8] = {0, 0, 0, 2, 0, 3, 2, 1};
    const unsigned down = 8 * TURN[distance];
    const unsigned up = 8 * unsigned(distance) - down;
    return either(shiftedDown(pattern, down), shiftedUp(pattern, up));
}

// The result of a forward byte-by-byte copy of `length` bytes from `distance`
// (3 or more) bytes back, where source and destination may overlap, in steps
// that may write up to 31 bytes past the match: later items overwrite them,
// or they lie past the output; the buffer has room for them. A source 32 or
// more bytes back is copied 32 bytes at a time, one 16 to 31 back 16 at a
// time, one 8 to 15 back 8 at a time, two steps a turn of the loop. Nearer,
// the 16 bytes of the period's pattern are stored again and again, each time
// as many whole periods on as fit in 16 bytes, so that no load waits for the
// stores before it.
void copyWide(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* const source = out - distance;
    if (distance >= 32) {
        for (std::size_t i = 0; i < length; i += 32) std::memcpy(out + i, source + i, 32);
    } else if (distance >= 16) {
        for (std::size_t i = 0; i < length; i += 32) {
            std::memcpy(out + i, source + i, 16);
            std::memcpy(out + i + 16, source + i + 16, 16);
        }
    } else if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 16) {
            std::memcpy(out + i, source + i, 8);
            std::memcpy(out + i + 8, source + i + 8, 8);
        }
    } else {
        static constexpr std::size_t STEP[8] = {0, 0, 0, 15, 16, 15, 12, 14};
        std::uint8_t pattern[16];
        const Eight first = firstEight(source, distance);
        storeEight(pattern, first);
        storeEight(pattern + 8, turned(first, distance));
        const std::size_t step = STEP[distance];
        for (std::size_t i = 0; i < length; i += 2 * step) {
            std::memcpy(out + i, pattern, 16);
            std::memcpy(out + i + step, pattern, 16);
        }
    }
}

// A match copied into an output with `room` bytes left from its start: wide
// steps where 32 bytes are spare past it, byte by byte where they are not.
void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length, std::size_t room) {
    if (room - length >= 32) {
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

// The control bits of a group in the fast loop. A 64-bit target keeps them
// as the cursor does, with the stop bit above them, which keeps the word
// nonzero: no test of zero in the count of literals. A 32-bit target keeps
// the bits and their count in two 32-bit registers rather than the pair of
// registers and the library calls or long shifts a 64-bit word takes there.
class WideGroupControl {
public:
    explicit WideGroupControl(std::uint64_t word) : m_word(word) {}
    bool usedUp() const { return m_word == 1; }
    void start(std::uint32_t bits) { m_word = bits | std::uint64_t(1) << 32; }
    std::size_t literals() const { return unsigned(std::countr_zero(m_word)); }
    void take(std::size_t items) { m_word >>= items; }
    std::uint64_t word() const { return m_word; }

private:
    std::uint64_t m_word;
};

class NarrowGroupControl {
public:
    explicit NarrowGroupControl(std::uint64_t word)
        : m_left(unsigned(std::bit_width(word)) - 1), m_bits(std::uint32_t(word & ~(std::uint64_t(1) << m_left))) {}
    bool usedUp() const { return m_left == 0; }
    void start(std::uint32_t bits) {
        m_bits = bits;
        m_left = 32;
    }
    // Bits past the group's items are 0: none set means literals to its end.
    std::size_t literals() const { return m_bits != 0 ? unsigned(std::countr_zero(m_bits)) : m_left; }
    // All 32 items only where the bits are 0 already.
    void take(std::size_t items) {
        m_bits >>= items & 31;
        m_left -= unsigned(items);
    }
    std::uint64_t word() const { return m_bits | std::uint64_t(1) << m_left; }

private:
    unsigned m_left;
    std::uint32_t m_bits;
};

using GroupControl = std::conditional_t<sizeof(std::size_t) >= 8, WideGroupControl, NarrowGroupControl>;

// Room that a group of 32 items may use in the fast loop: its control word and
// at most 3 bytes an item, and 16 bytes read past its last literal; 17 bytes
// an item of output, and 16 written past them. A long match is checked on
// its own.
constexpr std::size_t GROUP_INPUT = 4 + 32 * 3 + 16;
constexpr std::size_t GROUP_OUTPUT = 32 * (MAX_SLEN + 1) + 16;

// The items of a block while the block holds a whole group and the output has
// the room of one: no test of an item against the end of either, and no
// branch on the kind of item. A pass takes the literals before the next match
// (often none) and then the match. Returns false for a match that names no
// earlier position.
bool decodeWithRoom(FlzHashTable::Block table, Cursor& cursor, const std::uint8_t* end,
                    std::uint8_t* output, std::size_t capacity) {
    const std::uint8_t* in = cursor.in;
    std::size_t out = cursor.out;
    std::size_t pending = out - cursor.next;  // positions not entered yet: 0 to 2
    GroupControl control(cursor.control);
    bool valid = true;

    for (;;) {
        if (control.usedUp()) {
            if (std::size_t(end - in) < GROUP_INPUT || capacity - out < GROUP_OUTPUT) break;
            control.start(ns17::load32(in));
            in += 4;
        }
        const std::size_t literals = control.literals();
        std::memcpy(output + out, in, 16);
        // The last two bytes written, for the positions that the match
        // enters; a control word lies before the first item.
        std::uint32_t lastTwo = ns17::load16(in + literals - 2);
        if (pending != 0) {
            // Positions left by the group before (at least 32 bytes back)
            // take their third byte from these literals, or wait for the match.
            // This is a group's first pass, so the literals' next 16 bytes
            // are there to copy for the last two bytes below.
            std::memcpy(output + out + 16, in + 16, 16);
            std::size_t position = out - pending;
            for (; position < out && position + 2 < out + literals; ++position) {
                table.enter(flzHash(output + position), position);
            }
            pending = out - position;
            lastTwo = ns17::load16(output + out + literals - 2);
        }
        // Every position whose three bytes are literals of this stretch. Most
        // stretches are short: the first three positions are hashed from one
        // load and those past the stretch entered in the spare entry, which
        // costs less than the branches of a loop over a varying count.
        if (literals >= 3) {
            if (literals > 16) std::memcpy(output + out + 16, in + 16, 16);
            table.enter(flzHashOf(ns17::load32(in)), out);
            table.enterIf(literals >= 4, flzHashOf(ns17::load32(in + 1)), out + 1);
            table.enterIf(literals >= 5, flzHashOf(ns17::load32(in + 2)), out + 2);
            for (std::size_t j = 3; j + 2 < literals; ++j) {
                table.enter(flzHashOf(ns17::load32(in + j)), out + j);
            }
        }
        pending = std::min<std::size_t>(pending + literals, 2);
        in += literals;
        out += literals;
        control.take(literals);
        if (control.usedUp()) continue;  // the group ended with the literals
        control.take(1);

        const unsigned word = ns17::load16(in);
        const unsigned hash = word >> 4;
        const std::size_t source = table.find(hash);
        if (source >= out) {
            valid = false;
            break;
        }
        // Up to two positions before the match (out is at least 3 now) take
        // their last bytes from its source, which lies at least 3 bytes back.
        const std::uint32_t bytes = lastTwo | std::uint32_t(ns17::load16(output + source)) << 16;
        if (pending == 2) table.enter(flzHashOf(bytes), out - 2);
        if (pending != 0) table.enter(flzHashOf(bytes >> 8), out - 1);
        table.enter(hash, out);
        pending = 0;

        const std::size_t distance = out - source;
        std::size_t length = word & 0xF;
        if (length != 0) {
            length += 2;
            in += 2;
            // At most 17 bytes, in three 8-byte steps.
            const std::uint8_t* const from = output + source;
            std::uint8_t* const to = output + out;
            const Eight first = firstEight(from, distance);
            storeEight(to, first);
            if (length > 8) {
                if (distance >= 8) {
                    storeEight(to + 8, loadEight(from + 8));
                    storeEight(to + 16, loadEight(from + 16));
                } else {
                    const Eight second = turned(first, distance);
                    storeEight(to + 8, second);
                    storeEight(to + 16, turned(second, distance));
                }
            }
            out += length;
        } else {
            length = in[2];
            in += 3;
            if (length < FLZB_MIN_MATCH || length > capacity - out) {
                valid = false;
                break;
            }
            copyMatch(output + out, distance, length, capacity - out);
            out += length;
            // The rest of the group needs the room of a whole one again.
            if (capacity - out < GROUP_OUTPUT) break;
        }
    }
    cursor = {in, out, out - pending, control.word()};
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
        const std::size_t source = table.find(hash);
        if (source >= out) return FLZB_CORRUPT;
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
