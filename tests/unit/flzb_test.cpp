#include "flz010/flzB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <vector>

#include "sender/flz2_compress.h"
#include "sender/flz2_test_screen.h"
#include "utils/little_endian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decompresses from and into buffers of exact size, so that the sanitizer
// build sees any access past them.
struct Result {
    std::int32_t produced;
    Bytes output;
};

Result decompress(FlzHashTable& table, const Bytes& block, std::size_t capacity = FLZB_MAX_OUTPUT) {
    std::vector<std::uint8_t> output(capacity);
    const Bytes input = block;  // an exact-size copy: reads past it are caught too
    const std::int32_t produced =
        flzB_decompress(table, input.data(), input.size(), output.data(), output.size());
    output.resize(produced >= 0 ? std::size_t(produced) : 0);
    return {produced, output};
}

Result decompress(const Bytes& block, std::size_t capacity = FLZB_MAX_OUTPUT) {
    FlzHashTable table;
    return decompress(table, block, capacity);
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

TEST(FlzHash, IsTheLow12BitsOfTheThreeBytesXorTheirHighPart) {
    const std::uint8_t bytes[] = {0x01, 0x00, 0x00, 0x12, 0x12, 0x12, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(flzHash(bytes), 0x001u);
    EXPECT_EQ(flzHash(bytes + 3), 0x333u);      // 0x121212 ^ 0x121
    EXPECT_EQ(flzHash(bytes + 6), 0x000u);      // 0xFFFFFF ^ 0xFFF
    EXPECT_EQ(flzHash(bytes + 1), 0x120u);      // 0x120000 ^ 0x120
}

// 70 distinct bytes: two full groups of 32 literals and a last group of 6,
// each behind an all-zero control word.
TEST(FlzBlock, LiteralsOnlyCarryAControlWordBeforeEvery32Items) {
    Bytes data;
    for (int i = 0; i < 70; ++i) data.push_back(std::uint8_t(i));
    const Bytes word = {0, 0, 0, 0};
    const Bytes block = word + Bytes(data.begin(), data.begin() + 32) + word +
                        Bytes(data.begin() + 32, data.begin() + 64) + word +
                        Bytes(data.begin() + 64, data.end());

    EXPECT_EQ(sender::flz2Compress(data), block);
    const Result result = decompress(block);
    EXPECT_EQ(result.produced, 70);
    EXPECT_EQ(result.output, data);
}

TEST(FlzBlock, ShortMatch0x0011CopiesThreeBytesFromTheEntryOfHash1) {
    const Bytes block = {
        0x20, 0x00, 0x00, 0x00,  // five literals, then a match
        0x01, 0x00, 0x00,        // position 0 enters hash 1
        0xAA, 0xBB,
        0x11, 0x00,              // n = 1: 3 bytes from hash 1
    };
    const Result result = decompress(block);
    EXPECT_EQ(result.output, (Bytes{0x01, 0x00, 0x00, 0xAA, 0xBB, 0x01, 0x00, 0x00}));
}

TEST(FlzBlock, LongMatchOf200CopiesForwardOverItsOwnOutput) {
    const Bytes block = {
        0x08, 0x00, 0x00, 0x00,  // three literals, then a match
        0x01, 0x00, 0x00,        // hash 1 at position 0
        0x10, 0x00, 200,         // n = 0: the length byte follows
    };
    Bytes expected(203, 0x00);
    for (std::size_t i = 0; i < expected.size(); i += 3) expected[i] = 0x01;
    const Result result = decompress(block);
    EXPECT_EQ(result.produced, 203);
    EXPECT_EQ(result.output, expected);
}

// The compressor codes the run against the last literal (its most recent entry
// under hash 0x333); the decompressor has entered only the first of the three
// 0x12 literals and copies from three bytes back.
TEST(FlzBlock, RunAfterThreeLiteralsOfItsByteIsOneMatch) {
    const Bytes data = Bytes{'x', 'y', 'z'} + repeated(0x12, 103) + Bytes{'q', 'r', 's'};
    const Bytes block = {
        0x40, 0x00, 0x00, 0x00,  // six literals, a match, three literals
        'x', 'y', 'z', 0x12, 0x12, 0x12,
        0x30, 0x33, 100,         // hash 0x333, long match of 100
        'q', 'r', 's',
    };
    EXPECT_EQ(sender::flz2Compress(data), block);
    EXPECT_EQ(decompress(block).output, data);
}

// A match start is entered under the hash it named, the positions inside a
// match never: the second match of "abc" copies "abcQ" from the first match,
// not "abcd" from the literals, and "bcQ", found only inside matches, names
// no position.
TEST(FlzBlock, MatchStartsAreEnteredAndPositionsInsideMatchesAreNot) {
    const Bytes block = {
        0x10, 0x01, 0x00, 0x00,  // four literals, a match, three literals, a match
        0x10, 0x20, 0x30, 0x40,  // a b c d
        0x21, 0x31,              // hash 0x312 of "abc": 3 bytes
        0x51, 0x62, 0x73,        // Q R S
        0x22, 0x31,              // hash 0x312 again: 4 bytes
    };
    EXPECT_EQ(decompress(block).output,
              (Bytes{0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x51, 0x62, 0x73, 0x10, 0x20, 0x30, 0x51}));

    Bytes insideMatches = block;
    insideMatches[1] = 0x03;                                  // one more match
    insideMatches.insert(insideMatches.end(), {0x31, 0x53});  // hash 0x533 of "bcQ"
    EXPECT_EQ(decompress(insideMatches).produced, FLZB_CORRUPT);
}

TEST(FlzBlock, MatchesReachTheLastByteOfTheOutput) {
    const Bytes block = {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 200};
    EXPECT_EQ(decompress(block, 203).produced, 203);
    const Bytes literals = {0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    EXPECT_EQ(decompress(literals, 3).produced, 3);
}

// d distinct literals, then a long match of hash(first three) and length n:
// the match copies from d bytes back, so the output repeats the literals.
// With room to spare and with the output ending at the match.
TEST(FlzBlock, MatchFromEachShortDistanceRepeatsItsSource) {
    for (std::size_t d = 3; d <= 17; ++d) {
        for (std::size_t n : {3, 7, 8, 9, 16, 17, 200}) {
            SCOPED_TRACE(testing::Message() << "distance " << d << ", length " << n);
            Bytes literals;
            for (std::size_t k = 0; k < d; ++k) literals.push_back(std::uint8_t(5 + 37 * k));
            const unsigned hash = flzHash(literals.data());
            for (std::size_t q = 1; q + 2 < d; ++q) ASSERT_NE(flzHash(&literals[q]), hash);
            const std::uint32_t control = 1u << d;
            const Bytes block = Bytes{std::uint8_t(control), std::uint8_t(control >> 8),
                                      std::uint8_t(control >> 16), std::uint8_t(control >> 24)} +
                                literals +
                                Bytes{std::uint8_t(hash << 4), std::uint8_t(hash >> 4), std::uint8_t(n)};
            Bytes expected;
            for (std::size_t i = 0; i < d + n; ++i) expected.push_back(literals[i % d]);
            for (std::size_t capacity : {d + n, FLZB_MAX_OUTPUT}) {
                const Result result = decompress(block, capacity);
                EXPECT_EQ(result.produced, std::int32_t(d + n));
                EXPECT_EQ(result.output, expected);
            }
        }
    }
}

TEST(FlzBlock, LiteralsPastTheOutputKeepThoseThatFit) {
    const Bytes block = {0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'};
    std::uint8_t output[3] = {};
    FlzHashTable table;
    EXPECT_EQ(flzB_decompress(table, block.data(), block.size(), output, sizeof output), FLZB_CORRUPT);
    EXPECT_EQ(Bytes(output, output + 3), (Bytes{'a', 'b', 'c'}));
}

TEST(FlzBlock, EmptyBlockWritesNothing) { EXPECT_EQ(decompress(Bytes{}).produced, 0); }

struct CorruptCase {
    const char* name;
    Bytes block;
    std::size_t capacity;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class FlzCorruptBlock : public testing::TestWithParam<CorruptCase> {};

TEST_P(FlzCorruptBlock, IsRefused) {
    EXPECT_EQ(decompress(GetParam().block, GetParam().capacity).produced, FLZB_CORRUPT);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlzCorruptBlock,
    testing::Values(
        CorruptCase{"MatchOfAnEmptyEntry", {0x01, 0x00, 0x00, 0x00, 0x11, 0x00}, 100},
        CorruptCase{"MatchOfAHashNotEntered",
                    {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x21, 0x00}, 100},
        CorruptCase{"ControlWordCutOff", {0x00, 0x00, 0x00}, 100},
        CorruptCase{"ControlWordWithoutItem", {0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e',
                                               'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
                                               'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y',
                                               'z', '0', '1', '2', '3', '4', '5', 0x00, 0x00,
                                               0x00, 0x00},
                    100},
        CorruptCase{"ShortMatchWordCutOff", {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x11}, 100},
        CorruptCase{"LongMatchLengthMissing",
                    {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00}, 100},
        CorruptCase{"LongMatchOfZero",
                    {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00}, 100},
        CorruptCase{"LongMatchOfTwo",
                    {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x02}, 100},
        CorruptCase{"LiteralPastTheOutput", {0x00, 0x00, 0x00, 0x00, 'a', 'b', 'c'}, 2},
        CorruptCase{"LiteralWithNoOutput", {0x00, 0x00, 0x00, 0x00, 'a'}, 0},
        CorruptCase{"MatchPastTheOutput",
                    {0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 200}, 202}),
    [](const testing::TestParamInfo<CorruptCase>& row) { return std::string(row.param.name); });

TEST(FlzBlock, EntryLeftByAnEarlierBlockIsNotASource) {
    FlzHashTable table;
    const Bytes enters = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};  // hash 1 at position 0
    ASSERT_EQ(decompress(table, enters).produced, 3);
    const Bytes matchesIt = {0x01, 0x00, 0x00, 0x00, 0x11, 0x00};
    EXPECT_EQ(decompress(table, matchesIt).produced, FLZB_CORRUPT);
}

TEST(FlzBlock, CorruptOutputKeepsWhatCameBefore) {
    const Bytes block = {0x08, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x11, 0x00};
    std::uint8_t output[8] = {};
    FlzHashTable table;
    EXPECT_EQ(flzB_decompress(table, block.data(), block.size(), output, sizeof output),
              FLZB_CORRUPT);
    EXPECT_EQ(Bytes(output, output + 4), (Bytes{'a', 'b', 'c', 0x00}));
}

// The format read item after item and byte after byte, as it is written down:
// every position is entered once its three bytes are known, a match copies
// from the position its hash names and enters the positions up to its start.
// Used to build blocks and to read them back, so that the decompressor's
// fast paths are held to the plain reading.
class PlainReading {
public:
    explicit PlainReading(std::size_t capacity) : m_capacity(capacity) {}

    bool literal(std::uint8_t value) {
        if (m_output.size() == m_capacity) return false;
        m_output.push_back(value);
        for (; m_next + 2 < m_output.size(); ++m_next) enter(m_next);
        return true;
    }

    bool match(unsigned hash, std::size_t length) {
        const std::ptrdiff_t source = m_table[hash];
        if (source < 0 || length > m_capacity - m_output.size()) return false;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t earlier = m_output[std::size_t(source) + i];
            m_output.push_back(earlier);
        }
        const std::size_t start = m_output.size() - length;
        for (; m_next <= start; ++m_next) enter(m_next);
        m_next = m_output.size();
        return true;
    }

    // A hash under which a position is entered, for a match to name.
    std::optional<unsigned> enteredHash(std::size_t pick) const {
        if (m_entered.empty()) return std::nullopt;
        return m_entered[pick % m_entered.size()];
    }

    const Bytes& output() const { return m_output; }

private:
    void enter(std::size_t position) {
        const unsigned hash = flzHash(&m_output[position]);
        m_table[hash] = std::ptrdiff_t(position);
        m_entered.push_back(hash);
    }

    std::size_t m_capacity;
    Bytes m_output;
    std::size_t m_next = 0;
    std::vector<std::ptrdiff_t> m_table = std::vector<std::ptrdiff_t>(FLZ_HASH_SIZE, -1);
    std::vector<unsigned> m_entered;
};

std::int32_t plainDecompress(const Bytes& block, std::size_t capacity, Bytes& output) {
    PlainReading reading(capacity);
    std::size_t in = 0;
    std::uint32_t control = 0;
    int bits = 0;
    while (in < block.size()) {
        if (bits == 0) {
            if (block.size() - in < 4) return FLZB_CORRUPT;
            control = ns17::load32(&block[in]);
            in += 4;
            bits = 32;
            if (in == block.size()) return FLZB_CORRUPT;
        }
        const bool isMatch = control & 1;
        control >>= 1;
        --bits;
        if (!isMatch) {
            if (!reading.literal(block[in++])) return FLZB_CORRUPT;
            continue;
        }
        if (block.size() - in < 2) return FLZB_CORRUPT;
        const unsigned word = ns17::load16(&block[in]);
        std::size_t length = word & 0xF;
        if (length != 0) {
            length += 2;
            in += 2;
        } else {
            if (block.size() - in < 3) return FLZB_CORRUPT;
            length = block[in + 2];
            in += 3;
            if (length < FLZB_MIN_MATCH) return FLZB_CORRUPT;
        }
        if (!reading.match(word >> 4, length)) return FLZB_CORRUPT;
    }
    output = reading.output();
    return std::int32_t(output.size());
}

// A random valid block of `items` items: literals from an alphabet of
// `alphabet` bytes, matches of entered positions, short, long, and long with
// a length that a short one could carry.
Bytes randomBlock(std::mt19937& random, std::size_t items, unsigned alphabet, unsigned literalShare) {
    PlainReading reading(FLZB_MAX_OUTPUT);
    Bytes block;
    std::size_t control = 0;
    for (std::size_t item = 0; item < items && reading.output().size() + 255 <= FLZB_MAX_OUTPUT;
         ++item) {
        if (item % 32 == 0) {
            control = block.size();
            block.insert(block.end(), 4, 0);
        }
        const std::optional<unsigned> hash = reading.enteredHash(random());
        const bool isMatch = hash && random() % 100 >= literalShare;
        if (!isMatch) {
            const unsigned spread = 255 / std::max(alphabet - 1, 1u);
            const std::uint8_t value = std::uint8_t(random() % alphabet * spread);
            reading.literal(value);
            block.push_back(value);
            continue;
        }
        const unsigned form = random() % 8;
        const std::size_t length = form == 0   ? 18 + random() % 238
                                   : form == 1 ? 3 + random() % 15
                                               : 3 + random() % (1 + random() % 15);  // mostly short
        reading.match(*hash, length);
        block[control + item % 32 / 8] |= std::uint8_t(1u << (item % 8));
        if (form <= 1) {
            block.insert(block.end(), {std::uint8_t(*hash << 4), std::uint8_t(*hash >> 4),
                                       std::uint8_t(length)});
        } else {
            block.insert(block.end(), {std::uint8_t(*hash << 4 | (length - 2)), std::uint8_t(*hash >> 4)});
        }
    }
    return block;
}

// Blocks of every mix, whole, with bytes changed and cut short, and into
// outputs too small: the decompressor returns what the plain reading returns
// and writes the same bytes.
TEST(FlzBlock, ReadsEveryBlockAsThePlainReadingDoes) {
    std::mt19937 random(17);
    FlzHashTable table;
    for (int round = 0; round < 400; ++round) {
        const unsigned alphabet = std::array{2u, 3u, 16u, 256u}[round % 4];
        const unsigned literalShare = std::array{10u, 40u, 70u, 95u}[round / 4 % 4];
        Bytes block = randomBlock(random, 1 + random() % 4000, alphabet, literalShare);
        Bytes expected;
        const std::int32_t produced = plainDecompress(block, FLZB_MAX_OUTPUT, expected);
        ASSERT_GE(produced, 0);
        std::vector<std::pair<Bytes, std::size_t>> variants = {{block, FLZB_MAX_OUTPUT},
                                                               {block, std::size_t(produced)},
                                                               {block, random() % (produced + 1)}};
        Bytes changed = block;
        for (int i = 0; i < 3 && !changed.empty(); ++i) {
            changed[random() % changed.size()] ^= std::uint8_t(1 + random() % 255);
        }
        variants.emplace_back(changed, FLZB_MAX_OUTPUT);
        const Bytes cut(block.begin(), block.begin() + random() % (block.size() + 1));
        variants.emplace_back(cut, FLZB_MAX_OUTPUT);
        for (const auto& [input, capacity] : variants) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << input.size() << " bytes into "
                                            << capacity);
            Bytes plain;
            const std::int32_t plainProduced = plainDecompress(input, capacity, plain);
            const Result result = decompress(table, input, capacity);
            ASSERT_EQ(result.produced, plainProduced);
            if (plainProduced >= 0) {
                ASSERT_EQ(result.output, plain);
            }
        }
    }
}

// One table serves block after block, as in a decoder.
void expectRoundTrips(FlzHashTable& table, const Bytes& data) {
    const Bytes block = sender::flz2Compress(data);
    const Result result = decompress(table, block, data.size());
    ASSERT_EQ(result.produced, std::int32_t(data.size()));
    ASSERT_EQ(result.output, data);
}

TEST(FlzRoundTrip, DesktopLikeScreensAtEveryPixelSize) {
    for (const int bytesPerPixel : {1, 2, 3, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        const Bytes screen = sender::desktopLikeScreen(640, 400, bytesPerPixel, 11);
        FlzHashTable table;
        const std::size_t rowBytes = 640 * std::size_t(bytesPerPixel);
        const std::size_t chunk = FLZB_MAX_OUTPUT / rowBytes * rowBytes;
        std::size_t compressed = 0;
        for (std::size_t offset = 0; offset < screen.size(); offset += chunk) {
            const Bytes piece(screen.begin() + offset,
                              screen.begin() + std::min(offset + chunk, screen.size()));
            expectRoundTrips(table, piece);
            compressed += sender::flz2Compress(piece).size();
        }
        EXPECT_LT(compressed, screen.size() / 3);
    }
}

// Seeded short inputs built from runs, repeats and noise: every mix of the
// compressor's choices must decode to its input.
TEST(FlzRoundTrip, SeededMixesOfRunsRepeatsAndNoise) {
    std::mt19937 random(5);
    FlzHashTable table;
    for (int round = 0; round < 3000; ++round) {
        Bytes data;
        const std::size_t size = random() % 600;
        while (data.size() < size) {
            const std::uint8_t value = std::uint8_t(random() % 4);
            switch (random() % 4) {
            case 0:
                data = data + repeated(value, 1 + random() % 300);
                break;
            case 1:
                if (!data.empty()) {
                    const std::size_t from = random() % data.size();
                    const std::size_t count = 1 + random() % 40;
                    for (std::size_t i = 0; i < count; ++i) {
                        const std::uint8_t earlier = data[from + i];
                        data.push_back(earlier);
                    }
                }
                break;
            default:
                for (std::size_t i = random() % 8; i > 0; --i) data.push_back(std::uint8_t(random()));
            }
        }
        SCOPED_TRACE(round);
        expectRoundTrips(table, data);
    }
}

TEST(FlzRoundTrip, NoiseOfAWholeChunk) {
    std::mt19937 random(9);
    Bytes data(FLZB_MAX_OUTPUT);
    for (auto& byte : data) byte = std::uint8_t(random());
    FlzHashTable table;
    expectRoundTrips(table, data);
}

}  // namespace
