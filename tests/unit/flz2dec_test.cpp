#include "pixora/FlzDec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "raised_code.h"
#include "registered_statistics.h"
#include "sender/flz2_compress.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "test_canvas.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using pxtest::raisedCode;
using sender::Flz2Chunking;
using sender::Flz2MessageBuilder;

Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i + 1);
    return bytes;
}

// Five literals and the short match 0x0011: 01 00 00 AA BB 01 00 00.
const Bytes SHORT_MATCH_BLOCK = {0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xAA, 0xBB, 0x11, 0x00};

class Flz2Decode : public testing::Test {
protected:
    explicit Flz2Decode(int width = 6, int height = 5, int bitDepth = 32)
        : target(width, height, bitDepth) {
        decoder->m_canvas = &target.canvas;
        decoder->m_stream = &stream;
    }

    std::uint32_t decode(const Flz2MessageBuilder& builder) {
        const sender::Flz2Message message = builder.message();
        stream.append(message.payload);
        return raisedCode([&] { decoder->Decode(&message.header); });
    }

    // The canvas with `rows` (width × 4 bytes each) put at (x, y).
    Bytes canvasWith(int x, int y, int width, const Bytes& rows) const {
        Bytes pixels = before;
        const std::size_t rowBytes = std::size_t(width) * 4;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t row = i / rowBytes;
            pixels[(y + row) * target.canvas.Width() * 4 + x * 4 + i % rowBytes] = rows[i];
        }
        return pixels;
    }

    pxtest::TestCanvas target;
    pxtest::ByteStream stream;
    std::unique_ptr<Flz2Dec> decoder = std::make_unique<Flz2Dec>();
    pxtest::RegisteredStatistics statistics;
    Bytes before = target.pixels();
};

TEST_F(Flz2Decode, StoredChunkOfThreeRowsAndASpareByte) {
    ASSERT_TRUE(target.created);
    const Bytes stored = counting(3 * 8 + 1);
    Flz2MessageBuilder builder;
    builder.addRectHeader({1, 1, 3, 4});
    builder.addStoredChunk(stored);

    ASSERT_EQ(decode(builder), 0u);
    EXPECT_EQ(target.pixels(), canvasWith(1, 1, 2, Bytes(stored.begin(), stored.end() - 1)));
    EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{1, 1, 3, 4}}));
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(statistics.bytes, 4 + 25);
    EXPECT_EQ(statistics.rectangles, 1);
}

TEST_F(Flz2Decode, CompressedChunkIsOneBlock) {
    Flz2MessageBuilder builder;
    builder.addRectHeader({4, 2, 6, 3});
    builder.addCompressedChunk(SHORT_MATCH_BLOCK);

    ASSERT_EQ(decode(builder), 0u);
    EXPECT_EQ(target.pixels(), canvasWith(4, 2, 2, {0x01, 0x00, 0x00, 0xAA, 0xBB, 0x01, 0x00, 0x00}));
    EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{4, 2, 6, 3}}));
}

// Length words and data of every chunk; rectangle headers are not counted.
TEST_F(Flz2Decode, StatisticsCountStoredAndCompressedChunksAlike) {
    Flz2MessageBuilder builder;
    builder.addRectHeader({0, 0, 2, 2});
    builder.addStoredChunk(counting(8));
    builder.addCompressedChunk(SHORT_MATCH_BLOCK);
    builder.addRectHeader({0, 3, 2, 4});
    builder.addCompressedChunk(SHORT_MATCH_BLOCK);

    ASSERT_EQ(decode(builder), 0u);
    EXPECT_EQ(statistics.bytes, (4 + 8) + (4 + 11) + (4 + 11));
    EXPECT_EQ(statistics.rectangles, 2);
    EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{0, 0, 2, 2}, {0, 3, 2, 4}}));
}

class Flz2ManyRectangles : public Flz2Decode {
protected:
    Flz2ManyRectangles() : Flz2Decode(256, 256) {}
};

#ifndef _WIN32  // Windows counts no CombineRgn calls
// 16,384 separate pixels in one message: the dirty region is their exact
// union, built from a handful of combinations rather than one per rectangle.
TEST_F(Flz2ManyRectangles, DirtyRegionOfOneMessageIsBuiltOnce) {
    Flz2MessageBuilder builder;
    std::vector<RECT> expected;
    for (int i = 0; i < 16384; ++i) {
        const std::int16_t x = std::int16_t(2 * (i % 128));
        const std::int16_t y = std::int16_t(2 * (i / 128));
        builder.addRectangle({x, y, std::int16_t(x + 1), std::int16_t(y + 1)}, 4, counting(4), Flz2Chunking::Stored);
        expected.push_back({x, y, x + 1, y + 1});
    }
    const std::uint64_t combinations = pxhost::regionCombinations();
    ASSERT_EQ(decode(builder), 0u);
    EXPECT_EQ(target.dirtyRects(), expected);
    EXPECT_LE(pxhost::regionCombinations() - combinations, 8u);
}
#endif

TEST_F(Flz2Decode, CountZeroReadsAndWritesNothing) {
    stream.append({0, 0, 2, 0, 0, 0, 2, 0});
    const UpdateMessage header{};
    EXPECT_EQ(raisedCode([&] { decoder->Decode(&header); }), 0u);
    EXPECT_EQ(stream.reads(), 0);
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    EXPECT_EQ(statistics.rectangles, pxtest::kUnwritten);
}

class Flz2Failure : public Flz2Decode, public testing::WithParamInterface<bool> {};

// Rows of earlier chunks stay drawn and dirty; the statistics stay unwritten.
TEST_P(Flz2Failure, KeepsTheRowsDrawnBeforeIt) {
    const bool readFails = GetParam();
    const Bytes first = counting(8);
    Flz2MessageBuilder builder;
    builder.addRectHeader({0, 0, 2, 3});
    builder.addStoredChunk(first);
    builder.addCompressedChunk(Bytes{0x01, 0x00, 0x00, 0x00, 0x11, 0x00});  // a match of nothing
    if (readFails) stream.failAt(8 + 12 + 4);

    EXPECT_EQ(decode(builder), readFails ? PIXORA_E_READ_FAILED : PIXORA_E_INVALID_DATA);
    EXPECT_EQ(target.pixels(), canvasWith(0, 0, 2, first));
    EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{0, 0, 2, 1}}));
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
}

INSTANTIATE_TEST_SUITE_P(ReadOrBlock, Flz2Failure, testing::Bool());

struct Refusal {
    const char* name;
    RectHeader rect;
    std::vector<Bytes> chunks;  // length word and data, as sent
    std::string line;           // the level-E message before the raise
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

Bytes chunk(std::uint32_t word, const Bytes& data = {}) {
    Bytes bytes = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                   std::uint8_t(word >> 24)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

class Flz2Refusal : public Flz2Decode, public testing::WithParamInterface<Refusal> {};

// Each refusal raises before the chunk's data is read or anything is drawn.
TEST_P(Flz2Refusal, RaisesInvalidDataAndDrawsNothing) {
    const Refusal& c = GetParam();
    Flz2MessageBuilder builder;
    builder.addRectHeader(c.rect);
    for (const Bytes& bytes : c.chunks) builder.addBytes(bytes);

    pxtest::LogCapture log;
    EXPECT_EQ(decode(builder), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(log.messages('E'), Lines{c.line});
    EXPECT_EQ(target.pixels(), before);
    EXPECT_TRUE(target.dirtyRects().empty());
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
}

const Bytes ZEROS_PAST_THE_OUTPUT = sender::flz2Compress(Bytes(FLZB_MAX_OUTPUT + 1, 0));

INSTANTIATE_TEST_SUITE_P(
    Cases, Flz2Refusal,
    testing::Values(
        Refusal{"CompressedLengthAbove65935", {0, 0, 2, 2}, {chunk(65936)}, "chunk length 65936 too long"},
        Refusal{"StoredLengthAbove65541", {0, 0, 2, 2}, {chunk(0x80000000u | 65542)},
                "chunk length 65542 too long"},
        Refusal{"OutputPast65541", {0, 0, 2, 2}, {chunk(std::uint32_t(ZEROS_PAST_THE_OUTPUT.size()),
                                                       ZEROS_PAST_THE_OUTPUT)},
                "corrupt FLZ2 block of " + std::to_string(ZEROS_PAST_THE_OUTPUT.size()) + " bytes"},
        Refusal{"MatchOfNothing", {0, 0, 2, 2}, {chunk(6, {0x01, 0x00, 0x00, 0x00, 0x11, 0x00})},
                "corrupt FLZ2 block of 6 bytes"},
        Refusal{"MoreRowsThanRemain", {0, 0, 2, 2}, {chunk(0x80000000u | 24, counting(24))},
                "chunk of 24 bytes gives 3 rows of 8 bytes, 2 left"},
        Refusal{"NoWholeRow", {0, 0, 2, 2}, {chunk(0x80000000u | 7, counting(7))},
                "chunk of 7 bytes gives 0 rows of 8 bytes, 2 left"},
        Refusal{"EmptyStoredChunk", {0, 0, 2, 2}, {chunk(0x80000000u)},
                "chunk of 0 bytes gives 0 rows of 8 bytes, 2 left"},
        Refusal{"EmptyBlock", {0, 0, 2, 2}, {chunk(0)}, "chunk of 0 bytes gives 0 rows of 8 bytes, 2 left"},
        Refusal{"WidthZero", {3, 0, 3, 2}, {chunk(0x80000000u | 8, counting(8))}, "Invalid rect(3, 0 ~ 3, 2)"},
        Refusal{"WidthNegative", {3, 0, 1, 2}, {chunk(0x80000000u | 8, counting(8))},
                "Invalid rect(3, 0 ~ 1, 2)"},
        Refusal{"PastTheRight", {5, 0, 7, 1}, {chunk(0x80000000u | 8, counting(8))}, "Invalid rect(5, 0 ~ 7, 1)"},
        Refusal{"PastTheBottom", {0, 4, 2, 6}, {chunk(0x80000000u | 16, counting(16))},
                "Invalid rect(0, 4 ~ 2, 6)"},
        Refusal{"AboveTheTop", {0, -1, 2, 1}, {chunk(0x80000000u | 16, counting(16))},
                "Invalid rect(0, -1 ~ 2, 1)"},
        Refusal{"LeftOfTheLeft", {-1, 0, 1, 1}, {chunk(0x80000000u | 8, counting(8))},
                "Invalid rect(-1, 0 ~ 1, 1)"}),
    [](const testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

// A stored chunk of 65541 bytes and a literal block of 65935, on rows of 64 bytes.
class Flz2LongestChunks : public Flz2Decode {
protected:
    Flz2LongestChunks() : Flz2Decode(16, 1024, 32) {}
};

TEST_F(Flz2LongestChunks, AreAccepted) {
    const Bytes stored = counting(FLZB_MAX_OUTPUT);
    Bytes literals;
    Bytes block;
    while (block.size() < FLZB_MAX_BLOCK) {
        if (literals.size() % 32 == 0) block.insert(block.end(), 4, 0);
        literals.push_back(std::uint8_t(literals.size() * 7));
        block.push_back(literals.back());
    }
    ASSERT_EQ(block.size(), FLZB_MAX_BLOCK);
    Flz2MessageBuilder builder;
    builder.addRectHeader({0, 0, 16, 1024});
    builder.addStoredChunk(stored);
    builder.addRectHeader({0, 0, 16, std::int16_t(literals.size() / 64)});
    builder.addCompressedChunk(block);

    ASSERT_EQ(decode(builder), 0u);
    Bytes expected = stored;
    expected.resize(1024 * 64);
    std::copy(literals.begin(), literals.begin() + literals.size() / 64 * 64, expected.begin());
    EXPECT_EQ(target.pixels(), expected);
    EXPECT_EQ(statistics.bytes, std::int32_t(4 + FLZB_MAX_OUTPUT + 4 + FLZB_MAX_BLOCK));
}

// Desktop-like screens sent as three rectangles: compressed, stored, and
// whichever is smaller, in chunks of different heights.
class Flz2RoundTrip : public testing::TestWithParam<int> {};

TEST_P(Flz2RoundTrip, DecodesTheSendersPixels) {
    const int bitDepth = GetParam();
    const int bytesPerPixel = (bitDepth + 7) / 8;
    constexpr int W = 160;
    constexpr int H = 100;
    pxtest::TestCanvas target(W, H, bitDepth);
    ASSERT_TRUE(target.created);
    ASSERT_EQ(target.canvas.layout().bytesPerPixel, bytesPerPixel);
    const Bytes screen = sender::desktopLikeScreen(W, H, bytesPerPixel, std::uint32_t(bitDepth));
    const auto rows = [&](int left, int top, int right, int bottom) {
        Bytes bytes;
        for (int y = top; y < bottom; ++y) {
            const auto row = screen.begin() + (std::ptrdiff_t(y) * W + left) * bytesPerPixel;
            bytes.insert(bytes.end(), row, row + std::ptrdiff_t(right - left) * bytesPerPixel);
        }
        return bytes;
    };
    Flz2MessageBuilder builder;
    builder.addRectangle({0, 0, W, 40}, bytesPerPixel, rows(0, 0, W, 40), Flz2Chunking::Compressed);
    builder.addRectangle({0, 40, 80, H}, bytesPerPixel, rows(0, 40, 80, H), Flz2Chunking::Stored, 7);
    builder.addRectangle({80, 40, W, H}, bytesPerPixel, rows(80, 40, W, H), Flz2Chunking::Smaller, 13);
    const sender::Flz2Message message = builder.message();
    pxtest::ByteStream stream(message.payload);
    auto decoder = std::make_unique<Flz2Dec>();
    decoder->m_canvas = &target.canvas;
    decoder->m_stream = &stream;
    const pxtest::RegisteredStatistics statistics;

    EXPECT_EQ(raisedCode([&] { decoder->Decode(&message.header); }), 0u);
    EXPECT_EQ(target.pixels(), screen);
    EXPECT_EQ(target.dirtyRects(), (std::vector<RECT>{{0, 0, W, H}}));
    EXPECT_EQ(statistics.bytes, std::int32_t(message.payload.size() - 3 * 8));
    EXPECT_EQ(statistics.rectangles, 3);
}

INSTANTIATE_TEST_SUITE_P(Depths, Flz2RoundTrip, testing::Values(8, 16, 24, 32));

TEST(Flz2Create, FactoryMakesItForRWithItsTraceLines) {
    pxtest::LogCapture log;
    std::unique_ptr<Decoder> decoder = Decoder::Create(pxtest::rectangleDecoderOptions('R', 16, 32));
    ASSERT_NE(dynamic_cast<Flz2Dec*>(decoder.get()), nullptr);
    EXPECT_EQ(decoder->m_encoding, 'R');
    decoder.reset();
    EXPECT_EQ(log.messages(),
              (Lines{"{ Decoder::Create", "{ Decoder::Decoder", "} Decoder::Decoder", "{ Flz2Dec::Flz2Dec",
                     "} Flz2Dec::Flz2Dec", "{ Flz2Dec::SetRleFunc", "} Flz2Dec::SetRleFunc", "} Decoder::Create",
                     "{ Flz2Dec::~Flz2Dec", "decoder deleted", "} Flz2Dec::~Flz2Dec", "{ Decoder::~Decoder",
                     "decoder deleted(R)", "} Decoder::~Decoder"}));
}

}  // namespace
