#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "log_capture.h"
#include "noise_bytes.h"
#include "pixora/Decoder.h"
#include "pixora/process_settings.h"
#include "raised_code.h"
#include "registered_statistics.h"
#include "sender/plain_frame_message.h"
#include "test_canvas.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pxtest::ByteStream;
using pxtest::noiseBytes;
using pxtest::raisedCode;

// "%p" as the log prints it.
std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*zX", int(2 * sizeof(void*)), reinterpret_cast<std::size_t>(p));
    return text;
}

class PlainFrame : public testing::Test {
protected:
    PlainFrame() {
        decoder.m_canvas = &target.canvas;
        decoder.m_stream = &stream;
    }

    Bytes canvasBytes() const {
        const Canvas& c = target.canvas;
        return Bytes(c.layout().bits, c.layout().bits + std::size_t(c.layout().stride) * c.Height());
    }

    // 13 pixels of 3 bytes pad each row to 40 bytes.
    pxtest::TestCanvas target{13, 7, 24};
    ByteStream stream;
    Decoder decoder;
    pxtest::RegisteredStatistics statistics;
};

TEST_F(PlainFrame, FillsThePixelArrayRowsAndPaddingAsSent) {
    ASSERT_TRUE(target.created);
    ASSERT_EQ(target.canvas.layout().stride, 40);
    const Bytes pixels = noiseBytes(1, 40 * 7);
    const sender::PlainFrame frame = sender::makePlainFrame(pixels);
    stream.append(frame.payload);

    decoder.Decode(&frame.header);
    EXPECT_EQ(canvasBytes(), pixels);
    EXPECT_EQ(stream.reads(), 1);
    EXPECT_TRUE(target.dirtyRects().empty());
    EXPECT_EQ(statistics.bytes, 280);
    EXPECT_EQ(statistics.rectangles, 1);
}

struct LengthCase {
    std::uint8_t param;
    std::uint16_t count;
    std::int32_t length;  // bytes 1 to 3 as a signed 24-bit number
};

class PlainFrameLength : public PlainFrame, public testing::WithParamInterface<LengthCase> {};

// A length within the pixel array is read whole into its start; any other
// is refused before anything is read.
TEST_P(PlainFrameLength, IsTheSigned24BitFieldAndMustFitThePixelArray) {
    const LengthCase c = GetParam();
    const Bytes before = canvasBytes();
    const Bytes body = noiseBytes(2, 300);
    stream.append(body);
    UpdateMessage header{};
    header.type = 0x5A;
    header.param = c.param;
    header.count = c.count;

    pxtest::LogCapture log;
    const bool fits = c.length >= 0 && c.length <= 280;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&header); }), fits ? 0u : PIXORA_E_INVALID_DATA);
    if (fits) {
        Bytes expected = before;
        std::copy(body.begin(), body.begin() + c.length, expected.begin());
        EXPECT_EQ(canvasBytes(), expected);
        EXPECT_EQ(stream.position(), std::size_t(c.length));
        EXPECT_EQ(statistics.bytes, c.length);
        EXPECT_EQ(statistics.rectangles, 1);
        return;
    }
    EXPECT_EQ(stream.reads(), 0);
    EXPECT_EQ(canvasBytes(), before);
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    const auto messages = log.messages('E');
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Invalid frame length=" + std::to_string(c.length));
    EXPECT_EQ(messages[1].rfind(
                  "exception Decoder::Decode(" + pointerText(&header) + ",0): excode=0x8007007b, ", 0),
              0u)
        << messages[1];
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlainFrameLength,
                         testing::Values(LengthCase{0x00, 0x0000, 0}, LengthCase{0x18, 0x0001, 280},
                                         LengthCase{0x05, 0x0000, 5}, LengthCase{0x19, 0x0001, 281},
                                         LengthCase{0xFF, 0x7FFF, 0x7FFFFF}, LengthCase{0xFF, 0xFFFF, -1},
                                         LengthCase{0x00, 0x8000, -0x800000},
                                         LengthCase{0x18, 0x8001, -0x7FFEE8}));

TEST_F(PlainFrame, FailedReadRaisesAfterTheReadLinesAndTheGuardLines) {
    const Bytes before = canvasBytes();
    const Bytes pixels = noiseBytes(3, 280);
    const sender::PlainFrame frame = sender::makePlainFrame(pixels);
    stream.append(frame.payload);
    stream.failAt(279);

    pxtest::LogCapture log;
    EXPECT_EQ(raisedCode([&] { decoder.Decode(&frame.header); }), PIXORA_E_READ_FAILED);
    EXPECT_EQ(canvasBytes(), before);
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    EXPECT_EQ(statistics.rectangles, pxtest::kUnwritten);

    const std::string bits = pointerText(target.canvas.layout().bits);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].message, "pixora_stream->Read(" + bits + ", 280)");
    EXPECT_EQ(lines[1].message, "Read(" + bits + ", 280) failed.");
    EXPECT_EQ(lines[1].location.substr(0, lines[1].location.find(':')), "Decoder.h");
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(lines[i].level, 'E');
        EXPECT_EQ(lines[i].message.rfind("exception Decoder::Decode(" + pointerText(&frame.header) +
                                             ",0): excode=0x8007006d, pid=",
                                         0),
                  0u)
            << lines[i].message;
        EXPECT_EQ(lines[i].location.substr(0, lines[i].location.find(':')), "Decoder.cpp");
    }
}

TEST_F(PlainFrame, WithoutAStatisticsRecordNothingIsReported) {
    s_decodeStatistics = nullptr;
    const sender::PlainFrame frame = sender::makePlainFrame(noiseBytes(4, 100));
    stream.append(frame.payload);
    decoder.Decode(&frame.header);
    EXPECT_EQ(statistics.bytes, pxtest::kUnwritten);
    EXPECT_EQ(canvasBytes().at(99), frame.payload[99]);
}

TEST(PlainFrameBuilder, RefusesFramesBeyondThe24BitLength) {
    EXPECT_NO_THROW(sender::makePlainFrame(Bytes(0x7FFFFF)));
    EXPECT_THROW(sender::makePlainFrame(Bytes(0x800000)), std::length_error);
}

}  // namespace
