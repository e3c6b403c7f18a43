#include "flz010/flzB.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "utils/little_endian.h"

void FlzHashTable::beginBlock(std::size_t capacity) {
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
}

namespace {

// The period's bytes of `word` repeated through it (period 1 to 7 bytes): the
// bytes past the period are masked off and the rest doubled without a branch.
std::uint64_t periodic(std::uint64_t word, unsigned period) {
    std::uint64_t pattern = word & ((std::uint64_t(1) << period) - 1);
    pattern |= pattern << period;
    pattern |= pattern << (2 * period < 64 ? 2 * period : 0);
    pattern |= pattern << (4 * period < 64 ? 4 * period : 0);
    return pattern;
}

// Turns a pattern of `distance` (1 to 7) bytes on by 8 mod distance bytes:
// the 8 bytes that follow it.
std::uint64_t turned(std::uint64_t pattern, std::size_t distance) {
    static constexpr unsigned TURN[8] = {0, 0, 0, 2, 0, 3, 2, 1};
    const unsigned down = 8 * TURN[distance];
    const unsigned up = 8 * unsigned(distance) - down;
    return pattern >> down | pattern << up;
}

// The result of a forward byte-by-byte copy of `length` bytes from `distance`
// bytes back, where source and destination may overlap. With 16 bytes to spare
// in the buffer it works in 8-byte steps that may write up to 15 bytes past
// the match: later items overwrite them, or they lie past the output. Most
// matches are short: from 8 bytes back or further the first two steps are
// taken without a test, and near and far sources take the same steps (a wider
// step for far ones cost more in the branch than it saved). A distance below
// 8 makes a pattern of that period, stored from a word that is turned for
// each step, so that no load waits for the stores before it.
void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length, std::size_t room) {
    const std::uint8_t* const source = out - distance;
    std::size_t i = 0;
    if (room - length < 16) {
        for (; i < length; ++i) out[i] = source[i];
        return;
    }
    if (distance >= 8) {
        std::memcpy(out, source, 8);
        std::memcpy(out + 8, source + 8, 8);
        for (i = 16; i < length; i += 8) std::memcpy(out + i, source + i, 8);
        return;
    }
    // The period's bytes from one load whose bytes past the period (not
    // written yet) are masked off; each step turns the word on.
    std::uint64_t word;
    std::memcpy(&word, source, 8);
    std::uint64_t pattern = periodic(word, 8 * unsigned(distance));
    for (; i < length; i += 8) {
        std::memcpy(out + i, &pattern, 8);
        pattern = turned(pattern, distance);
    }
}

}  // namespace

std::int32_t flzB_decompress(FlzHashTable& table, const std::uint8_t* block, std::size_t length,
                             std::uint8_t* output, std::size_t capacity) {
    table.beginBlock(capacity);
    const std::uint8_t* in = block;
    const std::uint8_t* const end = block + length;
    std::size_t out = 0;   // bytes written
    std::size_t next = 0;  // the next position to enter in the table
    // The control bits still to take, above them a stop bit: 1 when the
    // group is used up.
    std::uint64_t control = 1;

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
            // Short stretches in one fixed-size copy where block and output
            // have the bytes: what it writes past the literals is rewritten
            // by later items or lies past the output.
            if (literals <= 16 && 16 <= std::size_t(end - in) && 16 <= capacity - out) {
                std::memcpy(output + out, in, 16);
            } else {
                std::memcpy(output + out, in, literals);
            }
            in += literals;
            out += literals;
            control >>= literals;
            for (; next + 2 < out; ++next) table.enter(flzHash(output + next), next);
            continue;
        }
        control >>= 1;

        if (2 > std::size_t(end - in)) return FLZB_CORRUPT;
        const unsigned word = ns17::load16(in);
        std::size_t matchLength = word & 0xF;
        if (matchLength != 0) {
            matchLength += 2;
            in += 2;
        } else {
            if (3 > std::size_t(end - in)) return FLZB_CORRUPT;
            matchLength = in[2];
            in += 3;
            if (matchLength < FLZB_MIN_MATCH) return FLZB_CORRUPT;
        }
        const unsigned hash = word >> 4;
        const std::size_t source = table.find(hash, out);
        if (source == out) return FLZB_CORRUPT;
        if (matchLength > capacity - out) return FLZB_CORRUPT;

        copyMatch(output + out, out - source, matchLength, capacity - out);
        for (; next < out; ++next) table.enter(flzHash(output + next), next);
        // The match starts with the three bytes of its source, whose hash it names.
        table.enter(hash, out);
        out += matchLength;
        next = out;
    }
    return std::int32_t(out);
}
