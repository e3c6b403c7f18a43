// Whole sessions of a viewer through the exported API, one per encoding: the
// remote host's messages as the sender builds them, decoded into the canvas
// and painted into the viewer's window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "byte_stream.h"
#include "decoder_options.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/plain_frame_message.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/zip_message.h"
#include "statistics_record.h"
#include "viewer_session.h"

namespace {

using pxtest::ByteStream;
using pxtest::ViewerSession;

// Test bytes that depend on position and seed. The i >> 5 term keeps the sequence from repeating
// every 256 bytes: with seed 1, byte 0 is 13 but byte 256 is 37, where the first two terms alone
// would give 13 again. Different seeds keep an old picture from passing for a new one.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + (i >> 5) * 3) & 0xFF);
    }
    return bytes;
}

// Rows of a rectangle (width × bytesPerPixel bytes each) put into canvas bytes.
void paste(std::vector<std::uint8_t>& canvas, std::size_t stride, const RectHeader& r,
           int bytesPerPixel, const std::vector<std::uint8_t>& rows) {
    // The rows given are packed without padding, while the canvas advances by its own stride. The
    // rectangle {5, 3, 17, 11} at two bytes per pixel copies 24 bytes per row, the first to offset
    // 3 * stride + 10. Right and bottom are exclusive.
    const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * bytesPerPixel;
    for (int y = r.top; y < r.bottom; ++y) {
        std::memcpy(canvas.data() + y * stride + r.left * bytesPerPixel,
                    rows.data() + (y - r.top) * rowBytes, rowBytes);
    }
}

// Checks both stages of the output: the decoded canvas bytes first, then the window, against what
// those bytes should look like once painted. The pump comes first so that pending painting is done
// before the window is read. A failed ASSERT leaves only this helper; the calling test goes on.
void expectShown(ViewerSession& session, const std::vector<std::uint8_t>& canvas) {
    session.pump();
    ASSERT_EQ(session.canvasBytes(), canvas);
    EXPECT_EQ(session.windowPixels(), session.painted(canvas));
}

TEST(ScreenSession, PlainFramesAndScrolls) {
    ByteStream stream;
    ViewerSession session(pxtest::screenOptions('X', 24, 12, 32, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // The record has to exist before the first frame is decoded, as its values are compared right
    // after that frame.
    pxtest::StatisticsRecord statistics;
    const RECT whole{0, 0, 24, 12};
    const std::size_t stride = static_cast<std::size_t>(session.canvasStride());

    std::vector<std::uint8_t> shown = pattern(stride * 12, 1);
    sender::PlainFrame frame = sender::makePlainFrame(shown);
    stream.append(frame.payload);
    // A plain frame is decoded here only after the area it covers has been marked by hand. The
    // Zip, FLZ2 and Tight tests below make no such call.
    decoder->Invalidate(&whole);
    decoder->Decode(&frame.header);
    expectShown(session, shown);
    // The byte count covers the pixels without the message header: 24 * 4 * 12 = 1152 for this
    // canvas. The whole frame counts as one rectangle.
    EXPECT_EQ(statistics.value().bytes, static_cast<std::int32_t>(shown.size()));
    EXPECT_EQ(statistics.value().rectangles, 1);

    // Up by four rows; an empty frame flushes what the copy marked.
    const sender::CopyRect scroll = sender::makeCopyRect(0, -4, {RectHeader{0, 0, 24, 8}});
    stream.append(scroll.payload);
    decoder->Decode(&scroll.header);
    // The expected picture makes the same move: rows 4 to 11 land on rows 0 to 7, and rows 8 to 11
    // keep their old content. Source and destination overlap, hence memmove and not memcpy.
    std::memmove(shown.data(), shown.data() + 4 * stride, 8 * stride);
    const UpdateMessage flush = sender::plainFrameHeader(0);
    decoder->Decode(&flush);
    expectShown(session, shown);

    shown = pattern(stride * 12, 2);
    frame = sender::makePlainFrame(shown);
    stream.append(frame.payload);
    decoder->Invalidate(&whole);
    decoder->Decode(&frame.header);
    expectShown(session, shown);
    // An empty stream shows that each message took exactly its own payload. A byte left over would
    // shift the start of the next message.
    EXPECT_EQ(stream.remaining(), 0u);
}

// Zip rectangles at one sample size: they mark and flush themselves.
struct ZipCase {
    int viewBpp;
    // Size of one sample in the message and, as paste uses it too, of one canvas pixel.
    int bytesPerSample;
};

class ZipSession : public ::testing::TestWithParam<ZipCase> {};

// Draws two rectangles in one message and an overlapping one in the next, then resets the stream
// on both sides and draws once more. The expected canvas is built up alongside the messages.
TEST_P(ZipSession, RectanglesAcrossMessagesAndASynchronisation) {
    const ZipCase c = GetParam();
    const int width = 40;
    const int height = 16;
    ByteStream stream;
    ViewerSession session(pxtest::screenOptions('Z', width, height, c.viewBpp, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    if (c.viewBpp == 8) {
        // The remote side's colours for the indices the samples use.
        std::vector<std::uint8_t> palette{MSG_PALETTE, 0, 0, 1};
        // Four bytes for each of the 256 indices, after a four-byte header. The products wrap:
        // index 100 gets 100, 155, 44, 0. Three different formulas make swapped colour channels
        // visible in the window.
        for (int i = 0; i < 256; ++i) {
            palette.insert(palette.end(),
                           {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                            static_cast<std::uint8_t>(i * 3), 0});
        }
        EXPECT_EQ(decoder->Decode(reinterpret_cast<const ControlMessage*>(palette.data())), 0);
    }
    const std::size_t stride = static_cast<std::size_t>(session.canvasStride());
    std::vector<std::uint8_t> shown(stride * height);
    // Besides making the samples, each call draws them into the expected canvas at once, so calls
    // must be made in the order in which the decoder gets the rectangles. The third one overlaps
    // both of the first two and would be hidden if drawn before them.
    auto rect = [&](RectHeader r, unsigned seed) {
        const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * c.bytesPerSample;
        sender::ZipRect zip{r, pattern(rowBytes * (r.bottom - r.top), seed)};
        // Runs of equal samples too, so that runs cross rectangles.
        std::fill(zip.samples.begin(), zip.samples.begin() + rowBytes, std::uint8_t(0x21));
        paste(shown, stride, r, c.bytesPerSample, zip.samples);
        return zip;
    };

    sender::ZipMessageBuilder builder(c.bytesPerSample);
    std::vector<std::vector<sender::ZipRect>> messages;
    messages.push_back({rect({0, 0, 40, 8}, 1), rect({0, 8, 40, 16}, 2)});
    messages.push_back({rect({5, 3, 17, 11}, 3)});
    // Messages are decoded in the order they were built, as their compressed data continues from
    // one to the next. The expected canvas already holds all of them, so it can be compared only
    // after the loop.
    for (const sender::ZipMessage& message : builder.build(messages)) {
        stream.append(message.payload);
        decoder->Decode(&message.header);
    }
    expectShown(session, shown);

    const std::vector<std::uint8_t> sync{MSG_SYNC, 0, 0, 0};
    EXPECT_EQ(decoder->Decode(reinterpret_cast<const ControlMessage*>(sync.data())), 0);
    // Decoder and sender must start over at the same point: the decoder on the sync message, the
    // sender's chunker here. Anything built after this no longer continues what went before.
    builder.chunker().reset();
    std::vector<std::vector<sender::ZipRect>> after;
    after.push_back({rect({30, 0, 40, 16}, 4)});
    for (const sender::ZipMessage& message : builder.build(after)) {
        stream.append(message.payload);
        decoder->Decode(&message.header);
    }
    expectShown(session, shown);
    EXPECT_EQ(stream.remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, ZipSession, ::testing::Values(ZipCase{16, 2}, ZipCase{8, 1}),
                         [](const auto& row) {
                             return "View" + std::to_string(row.param.viewBpp);
                         });

// A session of one encoding at the suite's view depth, and what its canvas
// is to show.
class DepthSession : public ::testing::TestWithParam<int> {
protected:
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT returns only from this
    // method and would leave them with a null decoder. The expected canvas starts as zeros, so
    // areas that no rectangle covers are compared as well.
    void open(char encoding, int width, int height) {
        session.emplace(pxtest::screenOptions(encoding, width, height, GetParam(), 32, &stream));
        decoder = session->decoder();
        ASSERT_NE(decoder, nullptr);
        stride = static_cast<std::size_t>(session->canvasStride());
        shown.assign(stride * static_cast<std::size_t>(height), 0);
    }

    const int bytesPerPixel = GetParam() / 8;
    // Declared before the session, which is given its address, so that the stream is destroyed
    // after the session.
    ByteStream stream;
    std::optional<ViewerSession> session;
    IDecoder* decoder = nullptr;
    std::size_t stride = 0;
    std::vector<std::uint8_t> shown;
};

// FLZ2 rectangles of a desktop-like screen, compressed and stored chunks.
class Flz2Session : public DepthSession {};

// The first message fills the canvas from compressed chunks; the second puts a stored patch on
// top. Comparing the whole canvas afterwards also shows that pixels outside the patch survived.
TEST_P(Flz2Session, CompressedAndStoredRectangles) {
    const int width = 48;
    const int height = 20;
    ASSERT_NO_FATAL_FAILURE(open('R', width, height));

    const RectHeader whole{0, 0, static_cast<std::int16_t>(width),
                           static_cast<std::int16_t>(height)};
    const std::vector<std::uint8_t> screen =
        sender::desktopLikeScreen(width, height, bytesPerPixel, 7);
    sender::Flz2MessageBuilder first;
    first.addRectangle(whole, bytesPerPixel, screen, sender::Flz2Chunking::Compressed, 6);
    paste(shown, stride, whole, bytesPerPixel, screen);
    const sender::Flz2Message message = first.message();
    stream.append(message.payload);
    decoder->Decode(&message.header);
    expectShown(*session, shown);

    const RectHeader part{10, 4, 30, 15};
    // The patch is 20 pixels wide (30 - 10) and 11 high (15 - 4), which is 880 bytes at 32 bits.
    // The size has to match the rectangle, since paste reads that many bytes.
    const std::vector<std::uint8_t> patch = pattern(20 * 11 * bytesPerPixel, 5);
    sender::Flz2MessageBuilder second;
    second.addRectangle(part, bytesPerPixel, patch, sender::Flz2Chunking::Stored);
    paste(shown, stride, part, bytesPerPixel, patch);
    const sender::Flz2Message update = second.message();
    stream.append(update.payload);
    decoder->Decode(&update.header);
    expectShown(*session, shown);
    EXPECT_EQ(stream.remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, Flz2Session, ::testing::Values(32, 16, 8),
                         [](const auto& row) { return "View" + std::to_string(row.param); });

// What libjpeg decodes from a complete image: components 1 to 3 in bytes 0
// to 2 of each pixel, 0xFF in a fourth.
std::vector<std::uint8_t> decodedJpeg(const std::vector<std::uint8_t>& image, int bytesPerPixel) {
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr errors{};
    // The standard libjpeg error handler ends the process on a fatal error, so a broken image
    // stops the test run instead of returning here.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, image.data(), image.size());
    jpeg_read_header(&jpeg, TRUE);
    // Has to stand between reading the header, which sets the default output format, and starting
    // the decompression, which fixes it.
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    const std::size_t width = jpeg.output_width;
    std::vector<std::uint8_t> row(width * 3);
    std::vector<std::uint8_t> pixels;
    // Reads one scanline at a time; libjpeg advances output_scanline itself, which ends the loop.
    // Pixels are appended without row padding, the form paste expects.
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&jpeg, rows, 1);
        for (std::size_t x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), row.begin() + 3 * x, row.begin() + 3 * x + 3);
            if (bytesPerPixel == 4) {
                pixels.push_back(0xFF);
            }
        }
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return pixels;
}

// Tight: a table block, then abbreviated images decoded with its tables.
class TightSession : public DepthSession {};

// The table block goes first because the images that follow carry no tables of their own. JPEG is
// lossy, so the expected canvas comes from libjpeg's decoding of the same pixels and not from the
// original screen.
TEST_P(TightSession, TableBlockThenImages) {
    const int width = 48;
    const int height = 32;
    ASSERT_NO_FATAL_FAILURE(open('T', width, height));

    sender::TightEncoder encoder(80);
    const sender::TightMessage tables = sender::makeTightTableBlock(encoder.Tables());
    stream.append(tables.payload);
    decoder->Decode(&tables.header);

    const std::vector<std::uint8_t> screen =
        sender::desktopLikeScreen(width, height, bytesPerPixel, 3);
    const int rowBytes = width * bytesPerPixel;
    std::vector<sender::TightRect> rects;
    // The second rectangle is only 32 pixels wide, so columns 32 to 47 of the lower half are never
    // drawn and must still be zero.
    for (const RectHeader& r : {RectHeader{0, 0, 48, 16}, RectHeader{0, 16, 32, 32}}) {
        const std::uint8_t* first = screen.data() + r.top * rowBytes + r.left * bytesPerPixel;
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        rects.push_back({r, encoder.Image(first, w, h, rowBytes, bytesPerPixel)});
        ASSERT_FALSE(rects.back().jpeg.empty());
        // The same area is encoded a second time, now as a complete image with its tables, because
        // decodedJpeg has no table block to draw on.
        paste(
            shown, stride, r, bytesPerPixel,
            decodedJpeg(encoder.Image(first, w, h, rowBytes, bytesPerPixel, true), bytesPerPixel));
    }
    const sender::TightMessage images = sender::makeTightRectangles(rects);
    stream.append(images.payload);
    decoder->Decode(&images.header);
    expectShown(*session, shown);
    EXPECT_EQ(stream.remaining(), 0u);
}

// 32 and 24 bits take both paths of decodedJpeg: four bytes per pixel with 0xFF in the last, and
// three bytes without it.
INSTANTIATE_TEST_SUITE_P(Depths, TightSession, ::testing::Values(32, 24),
                         [](const auto& row) { return "View" + std::to_string(row.param); });

}  // namespace
