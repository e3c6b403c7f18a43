// FLZ2 blocks: an LZ77 variant whose matches carry no distance, only the hash
// of the three bytes they start with. The source of a match is the most recent
// position entered under that hash, so compressor and decompressor must enter
// exactly the same positions: every literal position and every match start,
// never a position inside a match. The decompressor enters a position once its
// three bytes are known.
//
// A block is a sequence of groups: a 32-bit little-endian control word, then
// one item per control bit from bit 0 upward (0 = literal byte, 1 = match).
// A match is a 16-bit little-endian word, hash in bits 4 to 15 and n in bits
// 0 to 3: n > 0 is a short match of n + 2 bytes; n = 0 is a long match whose
// length is the byte that follows.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t FLZ_HASH_SIZE = 4096;
inline constexpr unsigned MAX_SLEN = 16;               // a short match is at most MAX_SLEN + 1
inline constexpr std::size_t FLZB_MIN_MATCH = 3;
inline constexpr std::size_t FLZB_MAX_LONG_MATCH = 255;

// The largest block and the largest output that an FLZ2 chunk may carry, and
// the bit of a chunk's length word that says its rows are stored plainly.
inline constexpr std::size_t FLZB_MAX_BLOCK = 65935;
inline constexpr std::size_t FLZB_MAX_OUTPUT = 65541;
inline constexpr std::uint32_t FLZ2_STORED_CHUNK = 0x80000000u;

// What flzB_decompress returns for a block that is not valid.
inline constexpr std::int32_t FLZB_CORRUPT = -1;

// The hash of three bytes held in the low 24 bits of v, the first byte lowest;
// the bits above them do not change it.
inline unsigned flzHashOf(std::uint32_t v) { return (v ^ (v >> 12)) & (FLZ_HASH_SIZE - 1); }

// The hash of the three bytes at p.
inline unsigned flzHash(const std::uint8_t* p) {
    return flzHashOf(p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
}

// The decompressor's table of recent positions; one per decoder, so that
// decoders never share state. Entries carry the base of the block that made
// them, which tells a position of the current block from one left by an
// earlier block without clearing the table for every block.
class FlzHashTable {
public:
    // The entries of one block, held by value so that a decoding loop keeps
    // the base in a register and a store to an entry cannot change it.
    class Block {
    public:
        void enter(unsigned hash, std::size_t position) const {
            m_entries[hash] = m_base + std::uint32_t(position);
        }

        // Enters `position` under `hash` when `wanted`, else in a spare entry
        // that no hash names; the choice is made with a mask, not a branch.
        void enterIf(bool wanted, unsigned hash, std::size_t position) const {
            const unsigned keep = 0u - unsigned(wanted);  // all ones or none
            enter(unsigned(FLZ_HASH_SIZE) ^ ((hash ^ unsigned(FLZ_HASH_SIZE)) & keep), position);
        }

        // The position entered under `hash` in this block, or a number past
        // the block's capacity when the entry is older or unused (the stamps
        // wrap below the base), so that one comparison tells both.
        std::size_t find(unsigned hash) const { return std::uint32_t(m_entries[hash] - m_base); }

    private:
        friend class FlzHashTable;
        Block(std::uint32_t* entries, std::uint32_t base) : m_entries(entries), m_base(base) {}

        std::uint32_t* m_entries;
        std::uint32_t m_base;
    };

    // Starts a block whose positions lie below `capacity` (below 2^31).
    Block beginBlock(std::size_t capacity);

private:
    std::uint32_t m_base = 1;  // 0 marks an entry no block has made
    std::uint32_t m_span = 0;  // capacity of the current block
    std::uint32_t m_entries[FLZ_HASH_SIZE + 1] = {};  // the last one is the spare
};

// Decompresses the `length` bytes of one block at `block` into `output`, which
// has room for `capacity` bytes (below 2^31). It never reads outside
// block[0, length) and never reads or writes outside output[0, capacity).
// Returns the number of bytes written, or FLZB_CORRUPT when the block is not
// valid: an item cut off by the end of the block, a match whose hash names no
// earlier position of this block, a long match shorter than three bytes, or
// output that would pass `capacity`. After FLZB_CORRUPT the output holds what
// came before the fault. Bytes past those written may change.
std::int32_t flzB_decompress(FlzHashTable& table, const std::uint8_t* block, std::size_t length,
                             std::uint8_t* output, std::size_t capacity);
