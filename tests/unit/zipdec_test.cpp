#include "pixora/ZipDec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "noise_bytes.h"
#include "pixora/process_settings.h"
#include "raised_code.h"
#include "ready_reader.h"
#include "registered_statistics.h"
#include "sender/copy_rect_message.h"
#include "sender/deflate_chunker.h"
#include "sender/payload_bytes.h"
#include "sender/zip_message.h"
#include "test_allocator.h"
#include "test_canvas.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using pxtest::ByteStream;
using pxtest::noiseBytes;
using pxtest::raisedCode;
using sender::ZipMessage;
using sender::ZipRect;

// The deflate bytes a payload carries: its chunks without their length words.
std::int32_t chunkedBytes(const Bytes& payload) {
    std::int32_t total = 0;
    for (std::size_t p = 0; p + 2 <= payload.size();) {
        const std::size_t length = payload[p] | payload[p + 1] << 8;
        total += std::int32_t(length);
        p += 2 + length;
    }
    return total;
}

// A screen decoder's share of a Zip session: its stream, canvas, payload
// reader and the decoder made for them.
struct ZipSession {
    ZipSession(int width, int height, int depth) : target(width, height, depth) {
        decoder = Decoder::Create(pxtest::rectangleDecoderOptions('Z', depth, 32));
        EXPECT_EQ(decoder->CreateBuffer(depth), 1);
        decoder->m_canvas = &target.canvas;
        decoder->m_reader = &reader;
        decoder->m_stream = &stream;
    }

    ZipDec& zip() { return static_cast<ZipDec&>(*decoder); }
    void decode(const ZipMessage& message) { decoder->Decode(&message.header); }

    ByteStream stream;
    pxtest::TestCanvas target;
    pxtest::ReadyReader reader{&stream};
    std::unique_ptr<Decoder> decoder;
};

class ZipDecTest : public testing::Test {
protected:
    pxtest::RegisteredStatistics statistics;
};

// The samples of rect cut from a screen of width × height samples.
Bytes samplesOf(const Bytes& screen, int width, const RectHeader& rect, int sampleSize) {
    Bytes samples;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const auto row = screen.begin() + (std::ptrdiff_t(y) * width + rect.left) * sampleSize;
        samples.insert(samples.end(), row, row + std::ptrdiff_t(rect.right - rect.left) * sampleSize);
    }
    return samples;
}

void paint(Bytes& screen, int width, const ZipRect& zip, int sampleSize) {
    const std::size_t rowBytes = std::size_t(zip.rect.right - zip.rect.left) * sampleSize;
    for (int y = zip.rect.top; y < zip.rect.bottom; ++y) {
        std::copy_n(zip.samples.begin() + std::ptrdiff_t((y - zip.rect.top) * rowBytes), rowBytes,
                    screen.begin() + (std::ptrdiff_t(y) * width + zip.rect.left) * sampleSize);
    }
}

struct DepthCase {
    int depth;
    int sampleSize;
    std::int32_t rowBufSize;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.depth << " bits";
}

class ZipRoundTrip : public ZipDecTest, public testing::WithParamInterface<DepthCase> {};

// Screens of flat areas, which the coder sends as runs that cross rectangles
// and messages, and of noise with every sample value.
TEST_P(ZipRoundTrip, MessagesOfTheSenderDecodeToItsPixels) {
    const DepthCase c = GetParam();
    constexpr int W = 70, H = 50;
    ZipSession session(W, H, c.depth);
    EXPECT_EQ(session.zip().rowBufSize(), c.rowBufSize);

    Bytes flat(std::size_t(W) * H * c.sampleSize);
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = std::uint8_t(i % c.sampleSize == 0 ? 0xFF : 0x12);
    const Bytes busy = noiseBytes(1, flat.size());
    Bytes screen = flat;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if ((x / 9 + y / 7) % 3 == 0) {
                std::copy_n(busy.begin() + (y * W + x) * c.sampleSize, c.sampleSize,
                            screen.begin() + (y * W + x) * c.sampleSize);
            }
        }
    }

    const std::vector<std::vector<RectHeader>> layout = {
        {{0, 0, 70, 20}, {0, 20, 35, 50}, {35, 20, 70, 50}},
        {},
        {{10, 10, 11, 12}, {0, 0, 70, 1}, {5, 9, 9, 9}},
        {{60, 40, 70, 50}},
    };
    std::vector<std::vector<ZipRect>> messages;
    Bytes expected(flat.size());
    for (const auto& rects : layout) {
        messages.emplace_back();
        for (const RectHeader& rect : rects) {
            // The later messages send the flat screen again, as runs.
            const Bytes& source = messages.size() == 1 ? screen : flat;
            messages.back().push_back({rect, samplesOf(source, W, rect, c.sampleSize)});
            paint(expected, W, messages.back().back(), c.sampleSize);
        }
    }
    sender::ZipMessageBuilder builder(c.sampleSize);
    for (const ZipMessage& message : builder.build(messages)) {
        const DecodeStatistics before = statistics;
        session.stream.append(message.payload);
        session.decode(message);
        if (message.header.count == 0) {
            EXPECT_EQ(statistics.bytes, before.bytes);
            EXPECT_EQ(statistics.rectangles, before.rectangles);
        } else {
            EXPECT_EQ(statistics.bytes, chunkedBytes(message.payload));
            EXPECT_EQ(statistics.rectangles, message.header.count);
        }
    }
    EXPECT_EQ(session.target.pixels(), expected);
    EXPECT_EQ(session.stream.remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, ZipRoundTrip,
                         testing::Values(DepthCase{8, 1, 16556}, DepthCase{15, 2, 33104},
                                         DepthCase{16, 2, 33104}));

// A run of 5 samples serves the 2 of the first rectangle and the 3 of a
// rectangle in the next message, whose samples are then nothing but its header.
TEST_F(ZipDecTest, RunGoesOnIntoTheNextRectangleAndMessage) {
    ZipSession session(4, 3, 8);
    sender::ZipMessageBuilder builder(1);
    Bytes first, second;
    sender::appendRectHeader({1, 0, 3, 1}, first);
    first.insert(first.end(), {0xFE, 0x05, 0x07});
    sender::appendRectHeader({0, 2, 3, 3}, second);
    const ZipMessage one = builder.buildInflated(1, first);
    const ZipMessage two = builder.buildInflated(1, second);
    session.stream.append(one.payload);
    session.stream.append(two.payload);

    session.decode(one);
    session.decode(two);
    EXPECT_EQ(session.target.pixels(), (Bytes{0, 7, 7, 0,  //
                                              0, 0, 0, 0,  //
                                              7, 7, 7, 0}));
    EXPECT_EQ(session.stream.remaining(), 0u);
    EXPECT_EQ(session.target.dirtyRects(), (std::vector<RECT>{{1, 0, 3, 1}, {0, 2, 3, 3}}));
}

// The second message's inflated bytes are 16: the first message carries all
// but the last of them, which wait in the reader until the second comes.
TEST_F(ZipDecTest, InflatedBytesCarriedOverWaitForTheNextMessage) {
    ZipSession session(4, 3, 8);
    sender::ZipMessageBuilder builder(1);
    builder.carryInflatedBytes(20);
    const std::vector<ZipMessage> messages =
        builder.build({{{{0, 0, 4, 1}, {1, 2, 3, 4}}}, {{{0, 1, 4, 3}, {5, 6, 7, 8, 9, 10, 11, 12}}}});
    ASSERT_EQ(messages.size(), 2u);
    session.stream.append(messages[0].payload);
    session.stream.append(messages[1].payload);

    session.decode(messages[0]);
    EXPECT_EQ(session.reader.buffered().size(), 15u);
    EXPECT_EQ(session.stream.remaining(), messages[1].payload.size());
    session.decode(messages[1]);
    EXPECT_EQ(session.target.pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(session.reader.buffered().empty());
    EXPECT_EQ(session.stream.remaining(), 0u);
}

TEST_F(ZipDecTest, RectangleOfHeightZeroReadsOnlyItsHeader) {
    ZipSession session(4, 3, 8);
    Bytes inflated;
    sender::appendRectHeader({0, 1, 4, 1}, inflated);
    sender::appendRectHeader({2, 1, 3, 2}, inflated);
    inflated.push_back(0x42);
    sender::ZipMessageBuilder builder(1);
    const ZipMessage message = builder.buildInflated(2, inflated);
    session.stream.append(message.payload);

    session.decode(message);
    EXPECT_EQ(session.target.pixels(), (Bytes{0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0, 0, 0}));
    EXPECT_EQ(session.target.dirtyRects(), (std::vector<RECT>{{2, 1, 3, 2}}));
    EXPECT_EQ(session.stream.remaining(), 0u);
    EXPECT_EQ(statistics.rectangles, 2);
}

// Between the chunks of a message: had the empty message made the
// end-of-message check, it would have read on.
TEST_F(ZipDecTest, MessageWithoutRectanglesReadsNothingAndReportsNothing) {
    ZipSession session(4, 3, 8);
    sender::DeflateChunker chunker;
    Bytes wire;
    chunker.addMessage(noiseBytes(2, 5000), wire);
    session.stream.append(wire);
    Bytes some(10);
    session.reader.read(some.data(), some.size());
    const int reads = session.stream.reads();

    UpdateMessage empty{};
    EXPECT_EQ(raisedCode([&] { session.decoder->Decode(&empty); }), 0u);
    EXPECT_EQ(session.stream.reads(), reads);
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    EXPECT_EQ(statistics.rectangles, pxtest::kUnwritten);
}

// The first message ends on a 2048-byte chunk; the tail chunk its
// end-of-message check reads counts for the next message.
TEST_F(ZipDecTest, StatisticsCountTheChunksSinceTheLastStatisticsTailIncluded) {
    ZipSession session(64, 64, 8);
    sender::ZipMessageBuilder builder(1);
    const RectHeader first{0, 0, 64, 50}, second{0, 50, 64, 64};
    Bytes inflated;
    sender::appendRectHeader(first, inflated);
    const Bytes samples = noiseBytes(3, 64 * 50, 0xFE);
    inflated.insert(inflated.end(), samples.begin(), samples.end());
    const Bytes deflated = builder.chunker().deflateMessage(inflated);
    ASSERT_GT(deflated.size(), 2048u);
    ASSERT_LE(deflated.size(), 2048u + 2052u);
    const std::size_t head = deflated.size() - 2048;
    Bytes wire;
    sender::appendChunk(std::span(deflated).first(head), wire);
    sender::appendChunk(std::span(deflated).subspan(head), wire);
    sender::appendChunk(sender::DeflateChunker::flushMarker(), wire);
    session.stream.append(wire);
    UpdateMessage header{};
    header.count = 1;

    session.decoder->Decode(&header);
    EXPECT_EQ(statistics.bytes, std::int32_t(deflated.size()));
    EXPECT_EQ(statistics.rectangles, 1);
    EXPECT_EQ(session.stream.remaining(), 0u);

    const ZipMessage next = builder.build({{{second, noiseBytes(4, 64 * 14)}}}).front();
    session.stream.append(next.payload);
    session.decode(next);
    const std::int32_t tail = std::int32_t(sender::DeflateChunker::flushMarker().size());
    EXPECT_EQ(statistics.bytes, tail + chunkedBytes(next.payload));
    EXPECT_EQ(session.reader.zippedTotal(), 0);
}

TEST_F(ZipDecTest, WithoutAStatisticsRecordTheCompressedBytesAddUp) {
    s_decodeStatistics = nullptr;
    ZipSession session(8, 8, 8);
    sender::ZipMessageBuilder builder(1);
    const auto messages = builder.build({{{{0, 0, 8, 4}, noiseBytes(5, 32)}}, {{{0, 4, 8, 8}, noiseBytes(6, 32)}}});
    std::int32_t total = 0;
    for (const ZipMessage& message : messages) {
        session.stream.append(message.payload);
        session.decode(message);
        total += chunkedBytes(message.payload);
        EXPECT_EQ(session.reader.zippedTotal(), total);
    }
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
}

struct StripCase {
    int width;
    int height;
    std::size_t failAt;  // stream offset of the first byte that cannot be read
    int rowsDrawn;
};

void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.width << " wide, failing at " << c.failAt;
}

class ZipStrips : public ZipDecTest, public testing::WithParamInterface<StripCase> {};

// Stored deflate blocks of literal samples: the payload offset tells how many
// samples had arrived when the stream failed, and only whole strips were drawn.
TEST_P(ZipStrips, HoldAtMost16384PixelsOfWholeRows) {
    const StripCase c = GetParam();
    ZipSession session(c.width, c.height, 8);
    const RectHeader rect{0, 0, std::int16_t(c.width), std::int16_t(c.height)};
    const Bytes samples = noiseBytes(7, std::size_t(c.width) * c.height, 0xFE);
    sender::ZipMessageBuilder builder(1, 0);
    const ZipMessage message = builder.build({{{rect, samples}}}).front();
    session.stream.append(message.payload);
    session.stream.failAt(c.failAt);

    EXPECT_EQ(raisedCode([&] { session.decode(message); }), PIXORA_E_READ_FAILED);
    Bytes expected(samples.size());
    std::copy_n(samples.begin(), std::size_t(c.width) * c.rowsDrawn, expected.begin());
    EXPECT_EQ(session.target.pixels(), expected);
    EXPECT_EQ(session.target.dirtyRects(), (std::vector<RECT>{{0, 0, c.width, c.rowsDrawn}}));
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
}

INSTANTIATE_TEST_SUITE_P(Widths, ZipStrips,
                         testing::Values(StripCase{100, 400, 24000, 163}, StripCase{100, 400, 36000, 326},
                                         StripCase{16384, 3, 24000, 1}, StripCase{16384, 3, 40000, 2}));

struct BadRect {
    const char* name;
    int canvasWidth;
    RectHeader rect;
};

void PrintTo(const BadRect& b, std::ostream* os) {
    *os << b.name;
}

class ZipRefusal : public ZipDecTest, public testing::WithParamInterface<BadRect> {};

TEST_P(ZipRefusal, RaisesInvalidDataOnceTheHeaderIsRead) {
    const BadRect b = GetParam();
    ZipSession session(b.canvasWidth, 4, 8);
    Bytes inflated;
    sender::appendRectHeader(b.rect, inflated);
    inflated.insert(inflated.end(), {0xFF, 0xFF, 0xFF, 0x33});
    sender::ZipMessageBuilder builder(1);
    const ZipMessage message = builder.buildInflated(1, inflated);
    session.stream.append(message.payload);
    const Bytes before = session.target.pixels();

    pxtest::LogCapture log;
    EXPECT_EQ(raisedCode([&] { session.decode(message); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(session.target.pixels(), before);
    EXPECT_TRUE(session.target.dirtyRects().empty());
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    EXPECT_EQ(log.messages('E'),
              (Lines{"Invalid rect(" + std::to_string(b.rect.left) + ", " + std::to_string(b.rect.top) +
                     " ~ " + std::to_string(b.rect.right) + ", " + std::to_string(b.rect.bottom) + ")"}));
    Bytes rest(4);
    session.reader.read(rest.data(), rest.size());
    EXPECT_EQ(rest, (Bytes{0xFF, 0xFF, 0xFF, 0x33}));
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, ZipRefusal,
    testing::Values(BadRect{"WidthZero", 8, {3, 0, 3, 2}}, BadRect{"WidthNegative", 8, {5, 0, 2, 2}},
                    BadRect{"HeightNegative", 8, {0, 3, 2, 1}}, BadRect{"LeftOfTheCanvas", 8, {-1, 0, 2, 2}},
                    BadRect{"AboveTheCanvas", 8, {0, -2, 2, 1}}, BadRect{"PastTheRight", 8, {6, 0, 9, 2}},
                    BadRect{"PastTheBottom", 8, {0, 3, 2, 5}},
                    BadRect{"EmptyBelowTheCanvas", 8, {0, 5, 2, 5}},
                    BadRect{"WiderThanAStrip", 16400, {0, 0, 16385, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

struct BufferCase {
    int depth;
    std::int32_t result;
    std::int32_t rowBufSize;
};

TEST(ZipDecBuffer, SizedForTheSamplesOfAStrip) {
    for (const BufferCase c :
         {BufferCase{1, 1, 16556}, BufferCase{4, 1, 16556}, BufferCase{8, 1, 16556}, BufferCase{12, 1, 33104},
          BufferCase{15, 1, 33104}, BufferCase{16, 1, 33104}, BufferCase{24, 0, 0}, BufferCase{32, 0, 0},
          BufferCase{0, 0, 0}, BufferCase{-8, 0, 0}}) {
        ZipDec zip;
        pxtest::LogCapture log;
        EXPECT_EQ(zip.CreateBuffer(c.depth), c.result) << c.depth;
        EXPECT_EQ(zip.rowBufSize(), c.rowBufSize) << c.depth;
        Lines expected{"{ ZipDec::CreateBuffer", "} ZipDec::CreateBuffer"};
        if (c.result == 0) {
            expected.insert(expected.begin() + 1,
                            "no run-length samples for " + std::to_string(c.depth) + " bits");
        }
        EXPECT_EQ(log.messages(), expected) << c.depth;
    }
}

TEST(ZipDecBuffer, FailedAllocationIsLoggedAndGivesZero) {
    ZipDec zip;
    pxtest::LogCapture log;
    std::int32_t result = 0;
    {
        const auto refused = pxtest::RefusedAllocations::arrays();
        result = zip.CreateBuffer(8);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(zip.rowBufSize(), 0);
    const Lines messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].rfind("alloc - E.", 0), 0u) << messages[1];
    EXPECT_EQ(log.messages('E'), Lines{messages[1]});
    EXPECT_EQ(zip.CreateBuffer(8), 1);
    EXPECT_EQ(zip.rowBufSize(), 16556);
}

TEST(ZipDecBuffer, OnlyGrows) {
    ZipDec zip;
    EXPECT_EQ(zip.CreateBuffer(16), 1);
    EXPECT_EQ(zip.CreateBuffer(8), 1);
    EXPECT_EQ(zip.rowBufSize(), 33104);
}

// A list longer than the strip buffer grows the body buffer; the strips
// that follow are still decoded into a buffer of their own.
TEST_F(ZipDecTest, LongCopyRectangleListLeavesTheStripBufferInPlace) {
    ZipSession session(60, 40, 8);
    const auto tiles = sender::tileArea({0, 0, 60, 40}, 1, 1);
    const sender::CopyRect copy = sender::makeCopyRect(0, 0, tiles);
    session.stream.append(copy.payload);
    session.decoder->Decode(&copy.header);

    const RectHeader rect{0, 0, 60, 40};
    const Bytes samples = noiseBytes(8, 60 * 40);
    sender::ZipMessageBuilder builder(1);
    const ZipMessage message = builder.build({{{rect, samples}}}).front();
    session.stream.append(message.payload);
    session.decode(message);
    EXPECT_EQ(session.target.pixels(), samples);
}

}  // namespace
