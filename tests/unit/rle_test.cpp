#include "pixora/rleDec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_stream.h"
#include "log_capture.h"
#include "pixora/icomp_stream.h"
#include "raised_code.h"
#include "ready_reader.h"
#include "sender/deflate_chunker.h"
#include "sender/rle_coder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;
using pxtest::ByteStream;
using pxtest::LogCapture;

// A payload reader over coded bytes sent as one Zip message each.
class CodedStream {
public:
    explicit CodedStream(std::initializer_list<Bytes> messages) {
        for (const Bytes& message : messages) add(message);
    }
    void add(const Bytes& message) {
        Bytes wire;
        m_chunker.addMessage(message, wire);
        m_stream.append(wire);
    }
    icomp_stream& reader() { return m_reader; }
    const ByteStream& stream() const { return m_stream; }

private:
    ByteStream m_stream;
    sender::DeflateChunker m_chunker;
    pxtest::ReadyReader m_reader{&m_stream};
};

// Both ways of decoding: exactly the request, and with the spare bytes that
// let the decoders store whole words past it.
constexpr std::size_t SPARES[] = {0, RleDec::WIDE_SPARE};

Bytes decodeBytes(RleDec& rle, icomp_stream& reader, std::size_t n, std::size_t spare = 0) {
    Bytes out(n + spare + 1, 0xCC);
    rle.decode(n, out.data(), reader, spare);
    EXPECT_EQ(out.back(), 0xCC) << "wrote past the request and its spare bytes";
    out.resize(n);
    return out;
}

Bytes wordBytes(const Words& words) {
    Bytes bytes;
    for (std::uint16_t w : words) {
        bytes.push_back(std::uint8_t(w));
        bytes.push_back(std::uint8_t(w >> 8));
    }
    return bytes;
}

Words decodeWords(RleDec& rle, icomp_stream& reader, std::size_t n, std::size_t spare = 0) {
    Bytes out(2 * n + spare + 1, 0xCC);
    rle.decode(n, out.data(), reader, spare);
    EXPECT_EQ(out.back(), 0xCC) << "wrote past the request and its spare bytes";
    Words words(n);
    for (std::size_t i = 0; i < n; ++i) words[i] = std::uint16_t(out[2 * i] | out[2 * i + 1] << 8);
    return words;
}

TEST(RleDec, SampleSizeChoosesTheDecoder) {
    struct Case {
        int size;
        bool chosen;
        const char* line;
    };
    for (const Case& c : {Case{1, true, "set decode1"}, Case{2, true, "set decode2"}, Case{0, false, nullptr},
                          Case{3, false, nullptr}, Case{4, false, nullptr}}) {
        SCOPED_TRACE(c.size);
        LogCapture capture;
        RleDec rle(c.size);
        EXPECT_EQ(rle.hasDecoder(), c.chosen);
        std::vector<std::string> expected{"{ RleDec::RleDec"};
        if (c.line) expected.push_back(c.line);
        expected.push_back("} RleDec::RleDec");
        EXPECT_EQ(capture.messages(), expected);
    }
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes repeatedToken(const Bytes& token, std::size_t times) {
    Bytes all;
    for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), token.begin(), token.end());
    return all;
}

struct ByteCase {
    const char* name;
    Bytes coded;
    std::vector<std::size_t> requests;
    std::vector<Bytes> expected;
    std::vector<std::uint16_t> pendingAfter;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ByteForm : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteForm, DecodesEachRequestExactly) {
    const ByteCase& c = GetParam();
    for (const std::size_t spare : SPARES) {
        CodedStream coded{c.coded};
        RleDec rle(1);
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "request " << i << ", spare " << spare);
            EXPECT_EQ(decodeBytes(rle, coded.reader(), c.requests[i], spare), c.expected[i]);
            EXPECT_EQ(rle.pendingRun(), c.pendingAfter[i]);
        }
        coded.reader().checkSync();
    }
}

const ByteCase byteCases[] = {
    {"Literals", {0x00, 0x7F, 0xFD}, {3}, {{0x00, 0x7F, 0xFD}}, {0}},
    {"RunOf300ServesThreeRequestsOf100",
     {0xFF, 0x2C, 0x01, 0x42},
     {100, 100, 100},
     {Bytes(100, 0x42), Bytes(100, 0x42), Bytes(100, 0x42)},
     {200, 100, 0}},
    {"RunEndingExactlyAtTheRequest", {1, 0xFE, 0x04, 0x09, 2}, {5, 1}, {{1, 9, 9, 9, 9}, {2}}, {0, 0}},
    {"RunOfZeroWritesNothing", {0xFE, 0x00, 0x55, 3}, {1}, {{3}}, {0}},
    {"LongFormCountIsLittleEndian", {0xFF, 0x34, 0x12, 0x07}, {0x1234}, {Bytes(0x1234, 0x07)}, {0}},
    {"ReservedValuesAsRunsOfOne", {0xFE, 0x01, 0xFE, 0xFE, 0x01, 0xFF, 0xFF, 0x01, 0x00, 0xFF},
     {3}, {{0xFE, 0xFF, 0xFF}}, {0}},
    {"RunAndLiteralsWithinOneRequest", {5, 0xFE, 0x03, 0x06, 7}, {5}, {{5, 6, 6, 6, 7}}, {0}},
    {"RunCarriedIntoALaterRequestWithLiterals", {0xFE, 0x05, 0x01, 0x02}, {3, 3}, {{1, 1, 1}, {1, 1, 2}},
     {2, 0}},
    // A long run leaves 10 samples of a large request; the short runs after
    // it in the same stretch of coded bytes must stop at the request's end
    // (the first literal is fetched before the rest is buffered).
    {"ShortRunsAfterALongRunNearTheRequestsEnd",
     concat({{0x02, 0xFF, 0xDE, 0x03, 0x07}, repeatedToken({0xFE, 0x05, 0x09}, 20), Bytes(40, 0x01)}),
     {1001, 90, 40},
     {concat({{0x02}, Bytes(990, 0x07), Bytes(10, 0x09)}), Bytes(90, 0x09), Bytes(40, 0x01)},
     {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Tokens, ByteForm, testing::ValuesIn(byteCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct WordCase {
    const char* name;
    Words coded;
    std::vector<std::size_t> requests;
    std::vector<Words> expected;
    std::vector<std::uint16_t> pendingAfter;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordForm : public testing::TestWithParam<WordCase> {};

TEST_P(WordForm, DecodesEachRequestExactly) {
    const WordCase& c = GetParam();
    for (const std::size_t spare : SPARES) {
        CodedStream coded{wordBytes(c.coded)};
        RleDec rle(2);
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "request " << i << ", spare " << spare);
            EXPECT_EQ(decodeWords(rle, coded.reader(), c.requests[i], spare), c.expected[i]);
            EXPECT_EQ(rle.pendingRun(), c.pendingAfter[i]);
        }
        coded.reader().checkSync();
    }
}

const WordCase wordCases[] = {
    {"Literals", {0x0000, 0x1234, 0xFFFE}, {3}, {{0x0000, 0x1234, 0xFFFE}}, {0}},
    {"LiteralFFFFNeedsTheRunForm", {0xFFFF, 0x0001, 0xFFFF, 0x0102}, {2}, {{0xFFFF, 0x0102}}, {0}},
    {"RunOf300ServesThreeRequestsOf100",
     {0xFFFF, 300, 0xA1B2},
     {100, 100, 100},
     {Words(100, 0xA1B2), Words(100, 0xA1B2), Words(100, 0xA1B2)},
     {200, 100, 0}},
    {"OddRunsBetweenLiterals",
     {1, 0xFFFF, 3, 0x0B0A, 2, 0xFFFF, 0, 9, 3},
     {6},
     {{1, 0x0B0A, 0x0B0A, 0x0B0A, 2, 3}},
     {0}},
    {"RunCarriedOverOddRequests",
     {0xFFFF, 7, 0x0102, 5},
     {3, 5},
     {Words(3, 0x0102), {0x0102, 0x0102, 0x0102, 0x0102, 5}},
     {4, 0}},
};

INSTANTIATE_TEST_SUITE_P(Tokens, WordForm, testing::ValuesIn(wordCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Served from the pending run: no coded byte is fetched, so a reader with no
// more data does not fail.
TEST(RleDec, PendingRunAndRequestsForZeroFetchNothing) {
    CodedStream coded{{0xFE, 0x0A, 0x33}};
    RleDec rle(1);
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 0), Bytes{});
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 4), Bytes(4, 0x33));
    const int reads = coded.stream().reads();
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 6), Bytes(6, 0x33));
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 0), Bytes{});
    EXPECT_EQ(coded.stream().reads(), reads);
    EXPECT_EQ(coded.stream().remaining(), 0u);
}

TEST(RleDec, RunGoesOnAcrossMessages) {
    CodedStream coded{{0x01, 0xFE, 0x06, 0x02}, {0x03}};
    RleDec rle(1);
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 3), (Bytes{1, 2, 2}));
    coded.reader().checkSync();
    EXPECT_EQ(decodeBytes(rle, coded.reader(), 5), (Bytes{2, 2, 2, 2, 3}));
}

TEST(RleDec, ReaderFailurePassesThroughWithTheSamplesWrittenSoFar) {
    CodedStream coded{{0x01, 0x02}};
    RleDec rle(1);
    Bytes out(4, 0xCC);
    EXPECT_EQ(pxtest::raisedCode([&] { rle.decode(4, out.data(), coded.reader()); }),
              PIXORA_E_READ_FAILED);
    EXPECT_EQ(out, (Bytes{1, 2, 0xCC, 0xCC}));
}

// The inflated bytes end where a message ends. Cutting the coded bytes into
// two messages at every offset ends the buffered bytes inside every literal
// stretch and every token, under requests of several sizes.
struct CutCase {
    const char* name;
    int sampleSize;
    Bytes coded;
    Bytes expected;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class BufferEnd : public testing::TestWithParam<CutCase> {};

Bytes literals(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i + 1);
    return bytes;
}

std::vector<std::pair<std::size_t, std::size_t>> requestsAndSpares(std::size_t samples) {
    std::vector<std::pair<std::size_t, std::size_t>> all;
    for (const std::size_t request : {std::size_t(1), std::size_t(3), std::size_t(8), std::size_t(9), samples}) {
        for (const std::size_t spare : SPARES) all.emplace_back(request, spare);
    }
    return all;
}

TEST_P(BufferEnd, EveryCutDecodesTheSameSamples) {
    const CutCase& c = GetParam();
    const std::size_t samples = c.expected.size() / std::size_t(c.sampleSize);
    for (std::size_t cut = 1; cut < c.coded.size(); ++cut) {
        for (const auto& [request, spare] : requestsAndSpares(samples)) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << ", requests of " << request << ", spare "
                                            << spare);
            CodedStream coded{Bytes(c.coded.begin(), c.coded.begin() + std::ptrdiff_t(cut)),
                              Bytes(c.coded.begin() + std::ptrdiff_t(cut), c.coded.end())};
            RleDec rle(c.sampleSize);
            Bytes decoded;
            for (std::size_t done = 0; done < samples; done += request) {
                const std::size_t n = std::min(request, samples - done);
                const Bytes part = c.sampleSize == 1 ? decodeBytes(rle, coded.reader(), n, spare)
                                                     : wordBytes(decodeWords(rle, coded.reader(), n, spare));
                decoded.insert(decoded.end(), part.begin(), part.end());
            }
            EXPECT_EQ(decoded, c.expected);
            EXPECT_EQ(rle.pendingRun(), 0);
            EXPECT_EQ(coded.stream().remaining(), 0u);
        }
    }
}

const CutCase cutCases[] = {
    {"ByteSamples",
     1,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,  // a stretch longer than a machine word
      0xFE, 0x05, 0xAA, 0x20, 0xFF, 0x34, 0x01, 0xBB, 0xFE, 0x00, 0xCC,  // runs of 5, 308 and 0
      0x80, 0x81, 0xFD, 0xFE, 0x01, 0xFE, 0x7F},
     concat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, Bytes(5, 0xAA), {0x20}, Bytes(308, 0xBB),
             {0x80, 0x81, 0xFD, 0xFE, 0x7F}})},
    {"WordSamples",
     2,
     wordBytes({1, 2, 3, 4, 5, 6, 7, 8, 9,  // a stretch longer than a machine word
                0xFFFF, 5, 0xA1B2, 0x0020, 0xFFFF, 300, 0xFFFF, 0xFFFF, 0, 0x1234,  // runs of 5, 300 and 0
                0x8000, 0xFFFE, 0xFFFF, 1, 0x00FF, 0x7FFF}),
     concat({wordBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), wordBytes(Words(5, 0xA1B2)), wordBytes({0x0020}),
             wordBytes(Words(300, 0xFFFF)), wordBytes({0x8000, 0xFFFE, 0x00FF, 0x7FFF})})},
};

INSTANTIATE_TEST_SUITE_P(Cuts, BufferEnd, testing::ValuesIn(cutCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A fetch that fails after the buffered bytes ran out leaves the samples
// written so far and the run as far as its token was read.
struct FailureCase {
    const char* name;
    int sampleSize;
    Bytes coded;
    Bytes written;
    std::uint16_t pendingRun;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureInsideAToken : public testing::TestWithParam<FailureCase> {};

// With spare bytes the samples written so far stay as they are; stray bytes
// may follow them, never past the spare bytes.
TEST_P(FailureInsideAToken, KeepsTheSamplesAndTheRunSoFar) {
    const FailureCase& c = GetParam();
    constexpr std::size_t REQUEST = 24;
    for (const std::size_t spare : SPARES) {
        SCOPED_TRACE(spare);
        CodedStream coded{c.coded};
        RleDec rle(c.sampleSize);
        Bytes out(2 * REQUEST + RleDec::WIDE_SPARE + 8, 0xCC);
        EXPECT_NE(pxtest::raisedCode([&] { rle.decode(REQUEST, out.data(), coded.reader(), spare); }), 0u);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(c.written.size())), c.written);
        const std::size_t untouched = spare == 0 ? c.written.size() : REQUEST * std::size_t(c.sampleSize) + spare;
        EXPECT_EQ(Bytes(out.begin() + std::ptrdiff_t(untouched), out.end()), Bytes(out.size() - untouched, 0xCC));
        EXPECT_EQ(rle.pendingRun(), c.pendingRun);
    }
}

const FailureCase failureCases[] = {
    {"ByteRunWithoutItsValue", 1, {1, 2, 3, 4, 5, 0xFE, 0x07}, {1, 2, 3, 4, 5}, 7},
    {"ByteRunWithoutTheSecondCountByte", 1, {1, 2, 3, 4, 5, 0xFF, 0x07}, {1, 2, 3, 4, 5}, 0},
    {"WordRunWithoutItsValue", 2, wordBytes({1, 2, 3, 0xFFFF, 9}), wordBytes({1, 2, 3}), 9},
    {"WordRunWithoutItsCount", 2, wordBytes({1, 2, 3, 4, 0xFFFF}), wordBytes({1, 2, 3, 4}), 0},
    // Long enough for whole-word stores before the failing token.
    {"ByteRunAfterWordsOfLiterals", 1, concat({literals(20), {0xFE, 0x07}}), literals(20), 7},
    {"WordRunAfterWordsOfLiterals", 2, concat({wordBytes(Words(12, 0x0102)), wordBytes({0xFFFF, 9})}),
     wordBytes(Words(12, 0x0102)), 9},
};

INSTANTIATE_TEST_SUITE_P(Tokens, FailureInsideAToken, testing::ValuesIn(failureCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct CoderCase {
    const char* name;
    Bytes samples;
    Bytes next;
    Bytes coded;
    std::size_t covered;
};

void PrintTo(const CoderCase& c, std::ostream* os) { *os << c.name; }

class ByteCoder : public testing::TestWithParam<CoderCase> {};

TEST_P(ByteCoder, WritesTheTokens) {
    Bytes out;
    EXPECT_EQ(sender::rleEncode1(GetParam().samples, GetParam().next, out), GetParam().covered);
    EXPECT_EQ(out, GetParam().coded);
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

const CoderCase coderCases[] = {
    {"ShortRepeatsAsLiterals", {5, 5, 5, 0xFD}, {}, {5, 5, 5, 0xFD}, 0},
    {"RunOfFour", {5, 5, 5, 5}, {}, {0xFE, 4, 5}, 0},
    {"ReservedValuesAsRuns", {0xFE, 0xFF, 0xFF}, {}, {0xFE, 1, 0xFE, 0xFE, 2, 0xFF}, 0},
    {"LongRunTakesTheSixteenBitCount", repeated(300, 7), {}, {0xFF, 0x2C, 0x01, 7}, 0},
    {"RunOf255StaysShort", repeated(255, 7), {}, {0xFE, 0xFF, 7}, 0},
    {"RunLongerThan65535IsSplit", repeated(70000, 1), {}, {0xFF, 0xFF, 0xFF, 1, 0xFF, 0x71, 0x11, 1}, 0},
    {"RunGoesOnIntoTheNextPiece", {1, 2, 2}, {2, 2, 3}, {1, 0xFE, 4, 2}, 2},
    {"ShortRunAtTheEndStaysLiteral", {1, 2}, {2, 3}, {1, 2}, 0},
};

INSTANTIATE_TEST_SUITE_P(Tokens, ByteCoder, testing::ValuesIn(coderCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WordCoder, WritesTheTokens) {
    Bytes out;
    EXPECT_EQ(sender::rleEncode2(Words{0xFFFF, 0x1234, 9, 9, 9, 9}, Words{9, 1}, out), 1u);
    EXPECT_EQ(out, wordBytes({0xFFFF, 1, 0xFFFF, 0x1234, 0xFFFF, 5, 9}));
}

// Random token streams, with what the sender never makes: runs of 0, long
// count forms for short runs, reserved bytes as counts and values, long
// literal stretches. A plain reading of the tokens gives the samples; the
// stream is sent in messages of several sizes, so the buffered bytes end at
// many places, and decoded in requests of several sizes.
struct RandomTokens {
    Bytes coded;
    Bytes samples;  // sample bytes, little-endian words for 16-bit samples
};

RandomTokens randomTokens(int sampleSize, std::uint32_t seed) {
    RandomTokens made;
    std::uint32_t x = seed;
    const auto next = [&x](std::uint32_t below) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % below;
    };
    // Sample values: mostly plain, often reserved.
    const auto value = [&] {
        const std::uint32_t kind = next(8);
        const std::uint32_t top = sampleSize == 1 ? 0xFF : 0xFFFF;
        return kind == 0 ? top : kind == 1 ? top - 1 : next(top - 1);
    };
    const auto put = [&](Bytes& to, std::uint32_t v) {
        to.push_back(std::uint8_t(v));
        if (sampleSize == 2) to.push_back(std::uint8_t(v >> 8));
    };
    while (made.samples.size() < 60000) {
        const std::uint32_t kind = next(10);
        if (kind < 5) {
            // A literal stretch, now and then longer than a window.
            const std::uint32_t length = next(4) == 0 ? next(150) : next(4);
            for (std::uint32_t i = 0; i < length; ++i) {
                const std::uint32_t v = next(sampleSize == 1 ? 0xFE : 0xFFFF);
                put(made.coded, v);
                put(made.samples, v);
            }
            continue;
        }
        const std::uint32_t count = kind == 5 ? 0 : kind == 6 ? next(3000) : kind == 7 ? 0xFE + next(2) : next(40);
        const std::uint32_t v = value();
        if (sampleSize == 1) {
            if (count > 0xFF || next(3) == 0) {
                made.coded.insert(made.coded.end(), {0xFF, std::uint8_t(count), std::uint8_t(count >> 8)});
            } else {
                made.coded.insert(made.coded.end(), {0xFE, std::uint8_t(count)});
            }
            made.coded.push_back(std::uint8_t(v));
        } else {
            put(made.coded, 0xFFFF);
            put(made.coded, count);
            put(made.coded, v);
        }
        for (std::uint32_t i = 0; i < count; ++i) put(made.samples, v);
    }
    // Ends on a literal: a last run of 0 would be left unread.
    put(made.coded, 1);
    put(made.samples, 1);
    return made;
}

TEST(RleDec, RandomTokensDecodeAsTheyRead) {
    for (int sampleSize : {1, 2}) {
        const RandomTokens tokens = randomTokens(sampleSize, 7u + std::uint32_t(sampleSize));
        const std::size_t samples = tokens.samples.size() / std::size_t(sampleSize);
        for (const std::size_t messageSize : {std::size_t(97), std::size_t(1000), std::size_t(70000)}) {
            for (const std::size_t request :
                 {std::size_t(1), std::size_t(13), std::size_t(200), std::size_t(1000), std::size_t(16384)}) {
                for (const std::size_t spare : SPARES) {
                    SCOPED_TRACE(testing::Message() << sampleSize << " bytes, messages of " << messageSize
                                                    << ", requests of " << request << ", spare " << spare);
                    CodedStream coded{};
                    for (std::size_t from = 0; from < tokens.coded.size(); from += messageSize) {
                        const auto first = tokens.coded.begin() + std::ptrdiff_t(from);
                        coded.add(Bytes(first, first + std::ptrdiff_t(std::min(messageSize, tokens.coded.size() - from))));
                    }
                    RleDec rle(sampleSize);
                    Bytes decoded;
                    for (std::size_t done = 0; done < samples; done += request) {
                        const std::size_t n = std::min(request, samples - done);
                        const Bytes part = sampleSize == 1 ? decodeBytes(rle, coded.reader(), n, spare)
                                                           : wordBytes(decodeWords(rle, coded.reader(), n, spare));
                        decoded.insert(decoded.end(), part.begin(), part.end());
                    }
                    ASSERT_EQ(decoded, tokens.samples);
                    EXPECT_EQ(rle.pendingRun(), 0);
                    EXPECT_EQ(coded.stream().remaining(), 0u);
                    EXPECT_TRUE(coded.reader().buffered().empty());
                }
            }
        }
    }
}

// Pieces coded with the next piece as lookahead, decoded in requests of
// another size, across messages.
TEST(RleRoundTrip, SenderCodingDecodesToTheSamples) {
    for (int sampleSize : {1, 2}) {
        for (const auto& [request, spare] : {std::pair<std::size_t, std::size_t>{1, 0}, {7, 0}, {1000, 0},
                                            {1, RleDec::WIDE_SPARE}, {7, RleDec::WIDE_SPARE},
                                            {1000, RleDec::WIDE_SPARE}}) {
            SCOPED_TRACE(testing::Message() << sampleSize << " bytes, requests of " << request << ", spare "
                                            << spare);
            Words samples;
            std::uint32_t x = 12345;
            while (samples.size() < 20000) {
                x = x * 1103515245u + 12345u;
                const std::size_t run = (x >> 16) % 4 == 0 ? (x >> 8) % 700 : 1;
                const std::uint16_t value = std::uint16_t(sampleSize == 1 ? (x >> 20) & 0xFF : x >> 12);
                samples.insert(samples.end(), run, (x >> 24) % 5 == 0 ? std::uint16_t(0xFFFF) : value);
            }
            if (sampleSize == 1) {
                for (auto& s : samples) s &= 0xFF;
            }
            const std::size_t pieceSize = 3000;
            CodedStream coded{};
            std::size_t skip = 0;
            for (std::size_t from = 0; from < samples.size(); from += pieceSize) {
                const std::size_t end = std::min(samples.size(), from + pieceSize);
                const std::size_t nextEnd = std::min(samples.size(), end + pieceSize);
                Bytes tokens;
                if (sampleSize == 1) {
                    Bytes piece(samples.begin() + from + std::min(skip, end - from), samples.begin() + end);
                    Bytes next(samples.begin() + end, samples.begin() + nextEnd);
                    skip = sender::rleEncode1(piece, next, tokens);
                } else {
                    Words piece(samples.begin() + from + std::min(skip, end - from), samples.begin() + end);
                    Words next(samples.begin() + end, samples.begin() + nextEnd);
                    skip = sender::rleEncode2(piece, next, tokens);
                }
                coded.add(tokens);
            }
            RleDec rle(sampleSize);
            Words decoded;
            for (std::size_t done = 0; done < samples.size(); done += request) {
                const std::size_t n = std::min(request, samples.size() - done);
                if (sampleSize == 1) {
                    for (std::uint8_t b : decodeBytes(rle, coded.reader(), n, spare)) decoded.push_back(b);
                } else {
                    const Words words = decodeWords(rle, coded.reader(), n, spare);
                    decoded.insert(decoded.end(), words.begin(), words.end());
                }
            }
            EXPECT_EQ(decoded, samples);
        }
    }
}

}  // namespace
