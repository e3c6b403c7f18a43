// The 'T' rectangle decoder through its message interface: table blocks,
// rectangles of abbreviated images on 24- and 32-bit canvases, and every
// broken input failing cleanly while the tables serve on.
#include "pixora/TightDec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "raised_code.h"
#include "registered_statistics.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "test_allocator.h"
#include "test_canvas.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sender::TightMessage;
using sender::TightRect;

constexpr int CANVAS_WIDTH = 128;
constexpr int CANVAS_HEIGHT = 96;
constexpr int QUALITY = 90;
// Smooth pictures at quality 90 come back far above this.
constexpr double MIN_PSNR = 35.0;

// A smooth picture in canvas pixel layout, its bytes in distinct ranges.
Bytes picture(int width, int height, int bytesPerPixel, int seed) {
    // Rows are packed without padding, the same layout that area() reads back, so the two can be
    // compared byte for byte.
    Bytes pixels(std::size_t(width) * height * bytesPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * bytesPerPixel];
            // With the seeds used here, 0 to 9, no channel wraps past a byte: the first stays at
            // or below 30 + 149 + 9 = 188, the third at or above 220 - 99 - 9 = 112. A wrap would
            // put a hard edge into the picture, which JPEG reproduces badly, and the ratio would
            // drop.
            p[0] = std::uint8_t(30 + (x * 150) / width + seed);
            p[1] = std::uint8_t(90 + (y * 120) / height);
            p[2] = std::uint8_t(220 - (x + y) * 100 / (width + height) - seed);
            if (bytesPerPixel == 4) p[3] = 0;
        }
    return pixels;
}

// Peak signal-to-noise ratio of the colour bytes; a fourth byte is not compared.
double psnr(const Bytes& a, const Bytes& b, int bytesPerPixel) {
    double squares = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // With 4 bytes per pixel this skips i = 3, 7, 11 and so on; with 3 it skips nothing. n
        // counts the compared bytes only, so the mean is not thinned by the skipped ones.
        if (int(i % bytesPerPixel) >= 3) continue;
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
        ++n;
    }
    // Equal pictures would divide by zero, so they get a fixed high value. The bound of 35 dB
    // corresponds to a mean squared error of about 65025 / 3162 = 20.6, or some 4.5 levels per
    // byte.
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / squares);
}

// An image with a comment segment of `padding` bytes behind its SOI.
Bytes padded(Bytes jpeg, std::size_t padding) {
    // A JPEG segment length is big-endian and counts its own two bytes but not the marker. A
    // padding of 40000 gives 40002 = 0x9C42, written as 9C 42. It has to fit 16 bits, so the
    // padding may be 65533 at most.
    const std::size_t length = padding + 2;
    Bytes segment = {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length)};
    segment.resize(segment.size() + padding, 0x20);
    // The segment goes in after the two bytes of the SOI marker, which must stay first in the
    // stream.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Fixture that feeds one decoder from an in-memory stream and lets it draw on a test canvas. The
// encoder's tables go out in a table block and its images without them, so a test normally sends
// tables() once before any rectangle. Decoder, tables and buffers live for the whole test, which
// lets a test check what one message leaves behind for the next.
class TightDecoding : public ::testing::Test {
protected:
    void SetUp() override { build(32); }

    // The decoder gets plain pointers to the surface and the stream, so they are set after the
    // surface has been constructed. A failed ASSERT only leaves this helper, but as a fatal
    // failure during SetUp it also keeps the test body from running.
    void build(int depth) {
        m_surface.emplace(CANVAS_WIDTH, CANVAS_HEIGHT, depth);
        ASSERT_TRUE(m_surface->created);
        m_decoder.m_canvas = &m_surface->canvas;
        m_decoder.m_stream = &m_stream;
        clearDirty();
    }

    const Canvas& canvas() const { return m_surface->canvas; }
    int bpp() const { return canvas().layout().bytesPerPixel; }

    // The payload has to be in the stream before Decode runs, because the decoder pulls it from
    // there; the header is handed over separately and never enters the stream.
    void send(const TightMessage& message) {
        m_stream.append(message.payload);
        m_decoder.Decode(&message.header);
    }

    // The pixels must have the depth of the current canvas, since bpp() sets both the row distance
    // and the pixel size for the encoder. Right and bottom are exclusive: a 40 x 24 picture at (8,
    // 4) gets the rectangle 8, 4, 48, 28.
    TightRect rect(int left, int top, const Bytes& pixels, int width, int height) {
        return {{std::int16_t(left), std::int16_t(top), std::int16_t(left + width), std::int16_t(top + height)},
                m_encoder.Image(pixels.data(), width, height, width * bpp(), bpp())};
    }
    TightMessage tables() { return sender::makeTightTableBlock(m_encoder.Tables()); }

    Bytes area(int left, int top, int width, int height) const {
        Bytes out(std::size_t(width) * height * bpp());
        // A function that returns a value cannot use ASSERT, so a failed read is recorded here and
        // the buffer is still returned for the caller's comparison.
        EXPECT_TRUE(canvas().GetPixels(out.data(), left, top, width, height, 0));
        return out;
    }

    // Every canvas byte 0x77, so that drawing zeros shows.
    void paintCanvas() {
        Canvas& c = m_surface->canvas;
        std::fill(c.layout().bits, c.layout().bits + std::size_t(c.layout().stride) * c.Height(), std::uint8_t(0x77));
    }

    std::vector<RECT> dirty() const { return m_surface->dirtyRects(); }
    // An empty rectangle empties the region, so a later dirty() shows only what was marked after
    // this call.
    void clearDirty() { SetRectRgn(CanvasProbe::dirty(canvas()).Handle(), 0, 0, 0, 0); }

    // A fresh picture through a new rectangle message decodes within the bound.
    void expectRoundTrip(int left, int top, int width, int height, int seed) {
        // Needs tables from an earlier message. It also leaves its own statistics, dirty marks and
        // row buffer content behind, so callers check theirs before calling it.
        const Bytes pixels = picture(width, height, bpp(), seed);
        send(sender::makeTightRectangles({rect(left, top, pixels, width, height)}));
        EXPECT_GE(psnr(area(left, top, width, height), pixels, bpp()), MIN_PSNR);
    }

    // Optional because the depth is known only in SetUp, after the fixture's members have been
    // constructed.
    std::optional<pxtest::TestCanvas> m_surface;
    pxtest::ByteStream m_stream;
    pxtest::LogCapture m_log;
    // Starting from -1 makes an untouched counter visible: after a table block alone the rectangle
    // count still reads -1.
    pxtest::RegisteredStatistics m_statistics{-1};
    sender::TightEncoder m_encoder{QUALITY};
    // Declared last and so destroyed first, while the canvas and the stream it points to, and the
    // log capture, still exist.
    TightDec m_decoder;
};

class TightRoundTrip : public TightDecoding, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { build(GetParam()); }
};

TEST_P(TightRoundTrip, RectanglesDecodeWithinTheBoundAndAreMarked) {
    send(tables());
    const Bytes a = picture(40, 24, bpp(), 0);
    const Bytes b = picture(64, 48, bpp(), 9);
    // The two rectangles differ in size, seed and place, so an image drawn into the wrong one
    // would miss the bound. The second ends at 124, 88, inside the 128 x 96 canvas.
    const TightMessage message = sender::makeTightRectangles({rect(8, 4, a, 40, 24), rect(60, 40, b, 64, 48)});
    send(message);
    EXPECT_GE(psnr(area(8, 4, 40, 24), a, bpp()), MIN_PSNR);
    EXPECT_GE(psnr(area(60, 40, 64, 48), b, bpp()), MIN_PSNR);
    EXPECT_EQ(m_statistics.bytes, std::int32_t(message.payload.size()));  // 12 + L per rectangle
    EXPECT_EQ(m_statistics.rectangles, 2);
    EXPECT_EQ(dirty(), (std::vector<RECT>{{8, 4, 48, 28}, {60, 40, 124, 88}}));
    // Nothing left over means the decoder took exactly the announced length of each image, not
    // just enough to finish decoding.
    EXPECT_EQ(m_stream.remaining(), 0u);
    EXPECT_TRUE(m_log.messages('E').empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, TightRoundTrip, ::testing::Values(24, 32));

TEST_F(TightDecoding, OneTableBlockServesTwoLaterMessages) {
    send(tables());
    expectRoundTrip(0, 0, 32, 32, 0);
    expectRoundTrip(64, 32, 48, 40, 5);
}

TEST_F(TightDecoding, TableBlockOfCountZeroReadsAndChangesNothing) {
    send(tables());
    // In a table block message the count is the block's length in bytes, not a number of
    // rectangles. With length zero there is no payload, so the header goes straight to Decode.
    const UpdateMessage empty{0, sender::TIGHT_TABLE_BLOCK, 0};
    m_decoder.Decode(&empty);
    EXPECT_EQ(m_stream.reads(), 1);  // the table block before it
    // The byte statistic still shows the earlier block, so the empty message did not reset it to
    // zero.
    EXPECT_EQ(m_statistics.bytes, std::int32_t(m_encoder.Tables().size()));
    EXPECT_EQ(m_statistics.rectangles, -1);
    expectRoundTrip(0, 0, 16, 16, 0);
}

TEST_F(TightDecoding, TableBlockStatisticsLeaveTheRectangleCount) {
    send(tables());
    expectRoundTrip(0, 0, 16, 16, 0);
    ASSERT_EQ(m_statistics.rectangles, 1);
    const TightMessage block = tables();
    send(block);
    // The byte count is replaced by each message, not summed: it equals this block alone, although
    // a block and an image came before.
    EXPECT_EQ(m_statistics.bytes, std::int32_t(block.payload.size()));
    EXPECT_EQ(m_statistics.rectangles, 1);
}

// An image that does not fit its rectangle is abandoned; the rectangle is
// drawn from the row buffer as the previous rectangle left it, and marked.
TEST_F(TightDecoding, ImageOfAnotherSizeLogsCrashedDataAndDrawsTheBuffer) {
    struct Case {
        int width, height;
    };
    // One pixel too few and one too many in each direction around 32 x 16, so width and height are
    // both checked for equality and not just as upper limits.
    const Case cases[] = {{32, 15}, {31, 16}, {33, 16}, {32, 17}};
    send(tables());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Loads the row buffer with a known picture of the same 32 x 16 size as the rectangle to
        // come, so its rows line up when the leftover content is drawn at another place.
        expectRoundTrip(0, 0, 32, 16, 0);
        const Bytes before = area(0, 0, 32, 16);
        clearDirty();
        m_log.clear();
        TightRect wrong = rect(64, 64, picture(c.width, c.height, bpp(), 3), c.width, c.height);
        // rect() sized the rectangle to the image; this puts it back to 32 x 16 so that the two
        // disagree.
        wrong.rect = {64, 64, 96, 80};
        send(sender::makeTightRectangles({wrong}));
        EXPECT_EQ(m_log.messages('E'), std::vector<std::string>{"crashed data"});
        // Searching backwards from position 0 makes this a prefix test, which leaves the line
        // number after the colon free to change.
        EXPECT_EQ(m_log.lines().back().location.rfind("TightDec.h:", 0), 0u);
        EXPECT_EQ(area(64, 64, 32, 16), before);
        EXPECT_EQ(dirty(), (std::vector<RECT>{{64, 64, 96, 80}}));
        expectRoundTrip(8, 8, 24, 24, 1);
    }
}

// Broken images fail without a raise; the next message decodes with the
// tables already loaded.
TEST_F(TightDecoding, BrokenImagesFailCleanlyAndTheNextMessageDecodes) {
    const Bytes good = m_encoder.Image(picture(32, 16, 4, 0).data(), 32, 16, 128, 4);
    const Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes corruptMarker = good;
    const std::uint8_t frameMarker[2] = {0xFF, 0xC0};
    // Relies on the encoder writing a baseline frame header, FF C0, and turns its first occurrence
    // into a frame type that the expected message names as unsupported.
    std::search(corruptMarker.begin(), corruptMarker.end(), frameMarker, frameMarker + 2)[1] = 0xC3;  // SOF3
    struct Case {
        const char* name;
        Bytes image;
        const char* line;
    };
    // Each case names the first log line as level and message. Truncated data is only a warning,
    // while the other two are errors. The empty image is reported as starting with ff d9, the
    // end-of-image marker, so that is what the JPEG reader sees when there are no bytes at all.
    const Case cases[] = {
        {"truncated", truncated, "W jpeg warning: Corrupt JPEG data: premature end of data segment"},
        {"corrupt marker", corruptMarker, "E jpeg error: Unsupported JPEG process: SOF type 0xc3"},
        {"empty", {}, "E jpeg error: Not a JPEG file: starts with 0xff 0xd9"},
    };
    send(tables());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        clearDirty();
        send(sender::makeTightRectangles({{{0, 0, 32, 16}, c.image}}));
        ASSERT_FALSE(m_log.lines().empty());
        EXPECT_EQ(std::string(1, m_log.lines()[0].level) + " " + m_log.lines()[0].message, c.line);
        // A rectangle whose image failed is still marked, and the next line shows that it is
        // counted as well.
        EXPECT_EQ(dirty(), (std::vector<RECT>{{0, 0, 32, 16}}));
        EXPECT_EQ(m_statistics.rectangles, 1);
        expectRoundTrip(40, 40, 32, 16, 2);
    }
}

TEST_F(TightDecoding, ImageBeforeAnyTableBlockFailsAndDecodesOnceTablesCame) {
    const Bytes pixels = picture(32, 16, bpp(), 0);
    paintCanvas();
    // rect() encodes without tables and none were sent, so the decoder meets a reference to a
    // quantization table it does not have.
    send(sender::makeTightRectangles({rect(0, 0, pixels, 32, 16)}));
    EXPECT_EQ(m_log.messages('E'), std::vector<std::string>{"jpeg error: Quantization table 0x00 was not defined"});
    EXPECT_EQ(area(0, 0, 32, 16), Bytes(32 * 16 * 4, 0));  // a new row buffer is zero
    // The same decoder object carries on: the failure above must not keep it from taking the
    // tables and the next image.
    send(tables());
    expectRoundTrip(0, 0, 32, 16, 0);
}

TEST_F(TightDecoding, ImageWithItsOwnTablesNeedsNoTableBlock) {
    const Bytes pixels = picture(32, 16, bpp(), 0);
    TightRect full = rect(0, 0, pixels, 32, 16);
    // The last argument, left out elsewhere, makes the encoder write the tables into the image.
    // rect() is used only for the coordinates, and its image is replaced.
    full.jpeg = m_encoder.Image(pixels.data(), 32, 16, 32 * 4, 4, true);
    send(sender::makeTightRectangles({full}));
    EXPECT_GE(psnr(area(0, 0, 32, 16), pixels, 4), MIN_PSNR);
}

TEST_F(TightDecoding, BuffersGrowToTheLargestNeedAndAreReused) {
    send(tables());
    // These are the sizes after an ordinary table block. The paddings below are chosen to exceed
    // them, which forces growth.
    ASSERT_EQ(m_decoder.jpegDataSize(), 32768);
    ASSERT_EQ(m_decoder.outRowsSize(), 32768);

    // A table block above the buffer size grows it to the block.
    const TightMessage bigTables = sender::makeTightTableBlock(padded(m_encoder.Tables(), 40000));
    send(bigTables);
    // Growth goes to the exact need, without rounding up, so the size can be compared with the
    // payload.
    EXPECT_EQ(m_decoder.jpegDataSize(), std::int32_t(bigTables.payload.size()));

    // An image grows it to L + 4 x width, the whole canvas the row buffer.
    const Bytes pixels = picture(CANVAS_WIDTH, CANVAS_HEIGHT, 4, 0);
    TightRect big = rect(0, 0, pixels, CANVAS_WIDTH, CANVAS_HEIGHT);
    // The padding must lift the image above the buffer that the big table block left, yet the
    // total must stay within the longest length accepted for a 128 x 96 rectangle, 78524 bytes.
    big.jpeg = padded(big.jpeg, 50000);
    send(sender::makeTightRectangles({big}));
    EXPECT_GE(psnr(area(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT), pixels, 4), MIN_PSNR);
    EXPECT_EQ(m_decoder.jpegDataSize(), std::int32_t(big.jpeg.size()) + 4 * CANVAS_WIDTH);
    // 128 x 96 x 4 = 49152 bytes, above the 32768 it had before.
    EXPECT_EQ(m_decoder.outRowsSize(), CANVAS_WIDTH * CANVAS_HEIGHT * 4);

    // Smaller rectangles reuse both: a steady stream allocates nothing.
    const Bytes small = picture(32, 32, 4, 1);
    const TightMessage message = sender::makeTightRectangles({rect(0, 0, small, 32, 32)});
    // Both payloads are queued beforehand and Decode is called directly, since appending inside
    // the measured function could allocate and would be counted.
    m_stream.append(message.payload);
    m_stream.append(message.payload);
    EXPECT_EQ(pxtest::allocationsAfterTheFirst(2, [&] { m_decoder.Decode(&message.header); }), 0);
    EXPECT_EQ(m_decoder.jpegDataSize(), std::int32_t(big.jpeg.size()) + 4 * CANVAS_WIDTH);
    EXPECT_EQ(m_decoder.outRowsSize(), CANVAS_WIDTH * CANVAS_HEIGHT * 4);
    EXPECT_GE(psnr(area(0, 0, 32, 32), small, 4), MIN_PSNR);
}

TEST_F(TightDecoding, RectanglesOutsideTheCanvasRaiseInvalidData) {
    // In order: left and top below zero, right one past 128, bottom one past 96, then right before
    // left and bottom before top.
    const RectHeader cases[] = {
        {-1, 0, 8, 8}, {0, -1, 8, 8}, {120, 0, 129, 8}, {0, 90, 8, 97}, {8, 0, 4, 8}, {0, 8, 8, 4},
    };
    for (const RectHeader& r : cases) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        m_log.clear();
        // A fresh stream for each case, because the raise leaves the length and the image unread
        // and the next message would start in the middle of them.
        pxtest::ByteStream stream;
        m_decoder.m_stream = &stream;
        const TightMessage message = sender::makeTightRectangles({{r, {0xFF, 0xD8}}});
        stream.append(message.payload);
        EXPECT_EQ(pxtest::raisedCode([&] { m_decoder.Decode(&message.header); }), PIXORA_E_INVALID_DATA);
        // Eight bytes are the four 16-bit coordinates, so the check comes before the length is
        // read.
        EXPECT_EQ(stream.position(), 8u);  // nothing read past the rectangle
        EXPECT_TRUE(m_log.contains("Invalid rect(" + std::to_string(r.left) + ", " + std::to_string(r.top) + " ~ " +
                                   std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")"));
    }
}

// A negative length, and one that no buffer can be had for (in a 32-bit
// process, any near 2 GB), is refused before the image is read.
TEST_F(TightDecoding, ImageLengthWithoutABufferRaisesInvalidData) {
    // Allocations are capped at 64 MiB, so a request near 2 GB fails here even on a machine that
    // could satisfy it.
    const pxtest::AllocationLimit limit(std::size_t(1) << 26);
    for (const std::int32_t length : {-1, 0x7FFFFF00}) {
        SCOPED_TRACE(length);
        m_log.clear();
        pxtest::ByteStream stream;
        m_decoder.m_stream = &stream;
        // Shifting the unsigned value gives the little-endian bytes of a negative length too: -1
        // becomes FF FF FF FF.
        const auto l = std::uint32_t(length);
        stream.append({0, 0, 0, 0, 8, 0, 8, 0, std::uint8_t(l), std::uint8_t(l >> 8), std::uint8_t(l >> 16),
                       std::uint8_t(l >> 24)});
        const UpdateMessage message{0, 0, 1};
        EXPECT_EQ(pxtest::raisedCode([&] { m_decoder.Decode(&message); }), PIXORA_E_INVALID_DATA);
        // Eight bytes of rectangle and four of length have been read, and no image byte.
        EXPECT_EQ(stream.position(), 12u);
        EXPECT_TRUE(m_log.contains("Invalid jpeg length=" + std::to_string(length)));
    }
}

// No JPEG image of the rectangle is longer than libjpeg-turbo's worst case at
// 4:4:4 plus its own table segments: a longer length is refused unread,
// before any buffer grows for it.
TEST_F(TightDecoding, ImageLengthBeyondTheRectanglesWorstCaseIsRefused) {
    // 128 x 96: 16 x 12 blocks of 64 pixels at 6 bytes, 2048, and 2748 of tables.
    constexpr std::int32_t bound = 16 * 12 * 64 * 6 + 2048 + 2748;
    // The exact bound passes the length check and fails only later, in the read, as just 12 image
    // bytes follow. It comes last because accepting it can grow the buffer, and the refused rows
    // expect that still at 32768.
    const struct {
        std::int32_t length;
        std::uint32_t code;
    } rows[] = {{bound + 1, PIXORA_E_INVALID_DATA}, {0x7FFFFFF0, PIXORA_E_INVALID_DATA},
                {bound, PIXORA_E_READ_FAILED}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        m_log.clear();
        pxtest::ByteStream stream;
        m_decoder.m_stream = &stream;
        const auto l = std::uint32_t(row.length);
        stream.append({0, 0, 0, 0, CANVAS_WIDTH, 0, CANVAS_HEIGHT, 0, std::uint8_t(l), std::uint8_t(l >> 8),
                       std::uint8_t(l >> 16), std::uint8_t(l >> 24)});
        stream.append(Bytes(12, 0));
        const UpdateMessage message{0, 0, 1};
        EXPECT_EQ(pxtest::raisedCode([&] { m_decoder.Decode(&message); }), row.code);
        if (row.code == PIXORA_E_INVALID_DATA) {
            EXPECT_EQ(stream.position(), 12u);
            EXPECT_TRUE(m_log.contains("Invalid jpeg length=" + std::to_string(row.length)));
            EXPECT_EQ(m_decoder.jpegDataSize(), 32768);
        }
    }
}

TEST_F(TightDecoding, TableBlockWithoutABufferRaisesInvalidData) {
    // The limit lies above the buffer's present 32768 bytes but below the announced 65535, so only
    // the growth fails. The buffer keeps its old size, and nothing has been read.
    const pxtest::AllocationLimit limit(40000);
    const UpdateMessage message{0, sender::TIGHT_TABLE_BLOCK, 0xFFFF};
    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder.Decode(&message); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(m_stream.reads(), 0);
    EXPECT_TRUE(m_log.contains("Invalid table block length=65535"));
    EXPECT_EQ(m_decoder.jpegDataSize(), 32768);
}

TEST_F(TightDecoding, FailedReadRaisesAndEarlierRectanglesStayDrawn) {
    send(tables());
    const Bytes a = picture(16, 16, 4, 0);
    const TightMessage message = sender::makeTightRectangles({rect(0, 0, a, 16, 16), rect(16, 0, a, 16, 16)});
    m_stream.append(message.payload);
    // Fails on the last byte of the second image: the first rectangle is complete by then, and the
    // second is announced but not fully read.
    m_stream.failAt(m_stream.position() + message.payload.size() - 1);
    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder.Decode(&message.header); }), PIXORA_E_READ_FAILED);
    EXPECT_GE(psnr(area(0, 0, 16, 16), a, 4), MIN_PSNR);
    // Only the first rectangle is marked, although the message ended in a raise.
    EXPECT_EQ(dirty(), (std::vector<RECT>{{0, 0, 16, 16}}));
}

// Canvases of other pixel sizes refuse the image; the rectangle is drawn
// from the row buffer and nothing is written outside it.
class TightOtherDepths : public TightDecoding, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { build(GetParam()); }
};

TEST_P(TightOtherDepths, ImageIsRefused) {
    send(tables());
    // Encoded from 3-byte pixels with rows of 32 x 3 = 96 bytes, since rect() would hand the
    // encoder the canvas's own 1 or 2 bytes per pixel.
    TightRect r{{0, 0, 32, 16}, m_encoder.Image(picture(32, 16, 3, 0).data(), 32, 16, 96, 3)};
    paintCanvas();
    send(sender::makeTightRectangles({r}));
    EXPECT_EQ(m_log.messages('E'), std::vector<std::string>{"crashed data"});
    EXPECT_EQ(area(0, 0, 32, 16), Bytes(std::size_t(32) * 16 * bpp(), 0));
    // The pixel directly right of the rectangle still has the paint, while the rectangle itself
    // became zero from the unused row buffer.
    EXPECT_EQ(area(32, 0, 1, 1), Bytes(bpp(), 0x77));
    EXPECT_EQ(dirty(), (std::vector<RECT>{{0, 0, 32, 16}}));
}

INSTANTIATE_TEST_SUITE_P(Depths, TightOtherDepths, ::testing::Values(8, 16));

TEST(TightDecCreate, FactoryMakesTheTightDecoderForT) {
    pxtest::LogCapture log;
    std::unique_ptr<Decoder> decoder = Decoder::Create(pxtest::rectangleDecoderOptions('T', 0, 0));
    ASSERT_NE(dynamic_cast<TightDec*>(decoder.get()), nullptr);
    EXPECT_EQ(decoder->m_encoding, 'T');
    // Destroyed while the capture is still active, so the destructor lines are part of the log
    // compared next.
    decoder.reset();
    // The base constructor finishes before the derived one starts, both inside Create, and
    // destruction runs the other way round. An opening brace marks entry and a closing one the
    // exit.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "{ Decoder::Create", "{ Decoder::Decoder", "} Decoder::Decoder",
                                  "{ TightDec::TightDec", "} TightDec::TightDec", "} Decoder::Create",
                                  "{ TightDec::~TightDec", "decoder deleted", "} TightDec::~TightDec",
                                  "{ Decoder::~Decoder", "decoder deleted(T)", "} Decoder::~Decoder"}));
}

}  // namespace
