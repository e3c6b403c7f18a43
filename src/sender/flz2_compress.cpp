#include "sender/flz2_compress.h"

#include <algorithm>
#include <array>

#include "flz010/flzB.h"

namespace sender {

namespace {

constexpr std::size_t NO_POSITION = SIZE_MAX;

// Appends items and their control words: a group's word is placed when its
// first item comes, and filled in bit by bit.
class BlockWriter {
public:
    explicit BlockWriter(std::vector<std::uint8_t>& block) : m_block(block) {}

    void literal(std::uint8_t value) {
        item(false);
        m_block.push_back(value);
    }

    void match(unsigned hash, std::size_t length) {
        item(true);
        if (length <= MAX_SLEN + 1) {
            put16(hash << 4 | unsigned(length - 2));
        } else {
            put16(hash << 4);
            m_block.push_back(std::uint8_t(length));
        }
    }

private:
    void item(bool isMatch) {
        if (m_bit == 32) {
            m_control = m_block.size();
            m_block.insert(m_block.end(), 4, 0);
            m_bit = 0;
        }
        if (isMatch) m_block[m_control + m_bit / 8] |= std::uint8_t(1u << (m_bit % 8));
        ++m_bit;
    }

    void put16(unsigned word) {
        m_block.push_back(std::uint8_t(word));
        m_block.push_back(std::uint8_t(word >> 8));
    }

    std::vector<std::uint8_t>& m_block;
    std::size_t m_control = 0;
    unsigned m_bit = 32;
};

std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
    std::size_t n = 0;
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

std::vector<std::uint8_t> flz2Compress(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> block;
    block.reserve(data.size() + data.size() / 32 + 8);
    BlockWriter writer(block);
    std::array<std::size_t, FLZ_HASH_SIZE> table;
    table.fill(NO_POSITION);

    const std::uint8_t* const bytes = data.data();
    const std::size_t size = data.size();
    std::size_t p = 0;
    std::size_t literalsBefore = 0;  // literals directly before p
    while (p < size) {
        std::size_t length = 0;
        unsigned hash = 0;
        if (size - p >= FLZB_MIN_MATCH) {
            hash = flzHash(bytes + p);
            const std::size_t entry = table[hash];
            table[hash] = p;
            const std::size_t most = std::min(size - p, FLZB_MAX_LONG_MATCH);
            // The decompressor has not yet entered the two literals before p,
            // so only an entry further back is one it shares.
            const bool known = entry != NO_POSITION;
            if (known && entry + 3 <= p) {
                length = commonLength(bytes + entry, bytes + p, most);
            } else if (known && entry + 1 == p && literalsBefore >= 3 &&
                       bytes[p - 3] == bytes[p - 1] && bytes[p - 2] == bytes[p - 1]) {
                // A run: the decompressor's entry is the first of the three literals.
                length = commonLength(bytes + p - 3, bytes + p, most);
            }
        }
        if (length >= FLZB_MIN_MATCH) {
            writer.match(hash, length);
            p += length;
            literalsBefore = 0;
        } else {
            writer.literal(bytes[p]);
            ++p;
            ++literalsBefore;
        }
    }
    return block;
}

}  // namespace sender
