#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/DecorderThread.h"
#include "raised_code.h"
#include "rect_compare.h"
#include "screen_decoder.h"
#include "sender/copy_rect_message.h"
#include "sender/plain_frame_message.h"
#include "sender/zip_message.h"
#include "test_canvas.h"
#include "test_window.h"

namespace {

using pxtest::ByteStream;
using pxtest::guardLine;
using pxtest::LogCapture;
using pxtest::pointerText;

class UpdateMessages : public ::testing::Test {
protected:
    void SetUp() override {
        DecoderOptions options = pxtest::screenOptions('X', 8, 4, 32, 32, &m_stream);
        m_decoder = pxtest::createScreenDecoder(options, m_window);
        ASSERT_NE(m_decoder, nullptr);
        // Creation may leave the window with an invalid area. Clearing it here means that a test
        // sees just the rectangles its own calls cause.
        ValidateRect(m_window, nullptr);
    }

    Canvas& canvas() { return *m_decoder->canvas(); }

    std::vector<std::uint8_t> frame(std::uint8_t seed) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(canvas().layout().stride) * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(seed + i);
        }
        return pixels;
    }

    // Members are destroyed in reverse order, so the decoder goes first, while the window and the
    // stream it was given still exist. Keep it declared last.
    pxtest::TestWindow m_window{8, 4};
    ByteStream m_stream;
    pxtest::ScreenDecoder m_decoder;
};

TEST_F(UpdateMessages, UpdateFlushesWhatWasMarkedBefore) {
    const RECT marked{1, 1, 3, 2};
    m_decoder->Invalidate(&marked);
    EXPECT_TRUE(pxhost::invalidRects(m_window).empty());

    const std::vector<std::uint8_t> pixels = frame(3);
    const sender::PlainFrame message = sender::makePlainFrame(pixels);
    m_stream.append(message.payload);
    m_decoder->Decode(&message.header);
    EXPECT_EQ(std::vector<std::uint8_t>(canvas().layout().bits, canvas().layout().bits + pixels.size()),
              pixels);
    EXPECT_EQ(pxhost::invalidRects(m_window), (std::vector<RECT>{RECT{1, 1, 3, 2}}));
}

TEST_F(UpdateMessages, CopyRectangleMovesPixelsAndWaitsForTheNextFlush) {
    const std::vector<std::uint8_t> pixels = frame(0);
    const sender::PlainFrame first = sender::makePlainFrame(pixels);
    m_stream.append(first.payload);
    m_decoder->Decode(&first.header);
    ValidateRect(m_window, nullptr);

    const sender::CopyRect copy = sender::makeCopyRect(4, 0, {RectHeader{4, 0, 8, 2}});
    m_stream.append(copy.payload);
    m_decoder->Decode(&copy.header);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(0, std::memcmp(canvas().layout().bits + y * canvas().layout().stride + 16,
                                 pixels.data() + y * canvas().layout().stride, 16))
            << y;
    }
    EXPECT_TRUE(pxhost::invalidRects(m_window).empty());

    const sender::PlainFrame next = sender::makePlainFrame(frame(9));
    m_stream.append(next.payload);
    m_decoder->Decode(&next.header);
    EXPECT_EQ(pxhost::invalidRects(m_window), (std::vector<RECT>{RECT{4, 0, 8, 2}}));
}

TEST_F(UpdateMessages, FailedPlainFrameReadIsReportedByEachGuardAndReachesTheViewer) {
    const sender::PlainFrame message = sender::makePlainFrame(frame(1));
    m_stream.append(message.payload);
    m_stream.failAt(10);
    LogCapture capture;
    const pxtest::RaisedException caught = pxtest::raisedException([&] { m_decoder->Decode(&message.header); });
    ASSERT_EQ(caught.code, PIXORA_E_READ_FAILED);
    const std::string length = std::to_string(message.payload.size());
    const std::string bits = pointerText(canvas().layout().bits);
    const std::string inner =
        guardLine("Decoder::Decode", &message.header, 0, caught.code, caught.address);
    const std::string outer =
        guardLine("DecoderImpl::Decode", nullptr, 0, caught.code, caught.address);
    EXPECT_EQ(capture.messages('E'),
              (std::vector<std::string>{"pixora_stream->Read(" + bits + ", " + length + ")",
                                        "Read(" + bits + ", " + length + ") failed.", inner, inner,
                                        inner, outer, outer, outer}));
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().location.substr(0, lines.back().location.find(':')),
              "DecorderThread.cpp");
}

// A viewer's stream that raises a failure of its own.
struct ThrowingStream final : IPayloadStream {
    std::int32_t Read(void*, std::int32_t) override { pxhost::raiseAsViewer(0xE0000002, this); }
};

TEST(ViewerStreamFailure, IsReportedByEveryGuardAndReachesTheViewerUnchanged) {
    pxtest::TestWindow window(8, 4);
    ThrowingStream stream;
    const DecoderOptions options = pxtest::screenOptions('X', 8, 4, 32, 32, &stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, window);
    ASSERT_NE(decoder, nullptr);
    const UpdateMessage header{{'X', 16, 0}};
    LogCapture capture;
    const pxtest::RaisedException caught = pxtest::raisedException([&] { decoder->Decode(&header); });
    EXPECT_EQ(caught.code, 0xE0000002u);
#ifndef _WIN32  // on Windows the system records where RaiseException ran
    EXPECT_EQ(caught.address, &stream);
#endif
    const std::string read =
        guardLine("stream_read", decoder->canvas()->layout().bits, 16, caught.code, caught.address);
    const std::string inner = guardLine("Decoder::Decode", &header, 0, caught.code, caught.address);
    const std::string outer = guardLine("DecoderImpl::Decode", nullptr, 0, caught.code, caught.address);
    EXPECT_EQ(capture.messages('E'), (std::vector<std::string>{read, read, read, inner, inner, inner,
                                                                outer, outer, outer}));
}

// The payload reader keeps the stream it was made with; the rectangle
// decoder's own reads follow the options.
TEST(StreamChange, ReachesTheDecoderButNotTheReader) {
    pxtest::TestWindow window(8, 4);
    ByteStream first;
    ByteStream second;
    DecoderOptions options = pxtest::screenOptions('Z', 8, 4, 8, 8, &first);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, window);
    ASSERT_NE(decoder, nullptr);
    options.flags = OPT_STREAM;
    options.stream.pointer = &second;
    // OPT_STREAM is the sole flag set, so this call replaces the stream and leaves the encoding
    // and depths as they were.
    ASSERT_EQ(decoder->SetOption(&options), 1);

    sender::ZipMessageBuilder builder(1);
    std::vector<std::uint8_t> samples(8 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i);
    }
    const auto zip = builder.build({{sender::ZipRect{RectHeader{0, 0, 8, 4}, samples}}});
    ASSERT_EQ(zip.size(), 1u);
    first.append(zip[0].payload);
    const sender::CopyRect copy = sender::makeCopyRect(4, 0, {RectHeader{4, 0, 8, 4}});
    second.append(copy.payload);

    // The order matters: the copy takes its source pixels from what the Zip message has just
    // painted.
    decoder->Decode(&zip[0].header);
    decoder->Decode(&copy.header);
    EXPECT_EQ(first.remaining(), 0u);
    EXPECT_EQ(second.remaining(), 0u);
    std::vector<std::uint8_t> expected = samples;
    for (int y = 0; y < 4; ++y) {
        // The right half of a row becomes its left half. Row 1 holds 8 to 15 and ends up as 8, 9,
        // 10, 11, 8, 9, 10, 11.
        std::memcpy(expected.data() + y * 8 + 4, samples.data() + y * 8, 4);
    }
    EXPECT_EQ(pxtest::canvasPixels(*decoder->canvas()), expected);
}

// A view depth change without a new decoder gives the kept Zip decoder the
// new sample size.
TEST(ViewDepthChange, KeptZipDecoderTakesTheNewSampleSize) {
    pxtest::TestWindow window(8, 4);
    ByteStream stream;
    DecoderOptions options = pxtest::screenOptions('Z', 8, 4, 16, 16, &stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, window);
    ASSERT_NE(decoder, nullptr);
    options.flags = OPT_VIEW_BPP;
    options.viewBpp = 8;
    ASSERT_EQ(decoder->SetOption(&options), 1);
    ASSERT_EQ(decoder->canvas()->layout().bitDepth, 8);

    std::vector<std::uint8_t> samples(8 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i * 5);
    }
    sender::ZipMessageBuilder builder(1);
    const auto zip = builder.build({{sender::ZipRect{RectHeader{0, 0, 8, 4}, samples}}});
    stream.append(zip[0].payload);
    decoder->Decode(&zip[0].header);
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(pxtest::canvasPixels(*decoder->canvas()), samples);
}

// A switch of encoding alone keeps the stored view depth, whatever the
// record's unused depth field says: the new decoder's buffers and samples
// are sized for the canvas.
class EncodingSwitch : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(EncodingSwitch, SizesTheNewDecoderForTheStoredViewDepth) {
    pxtest::TestWindow window(8, 4);
    ByteStream stream;
    DecoderOptions options = pxtest::screenOptions('X', 8, 4, 16, 16, &stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, window);
    ASSERT_NE(decoder, nullptr);
    // With OPT_DECODER alone the viewBpp field set below is ignored, and GetOption must still
    // report 16.
    options.flags = OPT_DECODER;
    options.encoding = 'Z';
    options.viewBpp = GetParam();
    ASSERT_EQ(decoder->SetOption(&options), 1);
    EXPECT_EQ(decoder->GetOption().viewBpp, 16);

    // Two bytes a pixel for the 16-bit canvas give 64 bytes. The largest value is 63 * 3 = 189, so
    // nothing wraps and all bytes differ.
    std::vector<std::uint8_t> samples(8 * 4 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i * 3);
    }
    sender::ZipMessageBuilder builder(2);
    const auto zip = builder.build({{sender::ZipRect{RectHeader{0, 0, 8, 4}, samples}}});
    stream.append(zip[0].payload);
    decoder->Decode(&zip[0].header);
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(pxtest::canvasPixels(*decoder->canvas()), samples);
}

// 8 is a usable depth that differs from the stored 16, and 0 is no depth at all; neither may reach
// the new decoder.
INSTANTIATE_TEST_SUITE_P(RecordDepthFields, EncodingSwitch, ::testing::Values(8, 0));

}  // namespace
