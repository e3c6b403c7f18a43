// The screen decoder's life through the exported API, as a viewer sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "raised_code.h"
#include "sender/plain_frame_message.h"
#include "test_window.h"
#include "viewer_session.h"

namespace {

using pxtest::ByteStream;

// Both callbacks have to come while the decoder is being created, since the test reads them before
// any message is decoded. Phase 0 comes first and carries no canvas info; phase 1 follows with it.
TEST(ScreenDecoderApi, FirstCanvasReportsRotation255) {
    ByteStream stream;
    pxtest::ViewerSession session(pxtest::screenOptions('X', 16, 8, 32, 32, &stream));
    ASSERT_NE(session.decoder(), nullptr);
    const auto calls = session.callbacks().calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].phase, 0);
    EXPECT_FALSE(calls[0].hasInfo);
    EXPECT_EQ(calls[1].phase, 1);
    EXPECT_EQ(calls[1].info.rotate, 255);
    EXPECT_EQ(calls[1].info.header.biWidth, 16);
    // A negative biHeight marks a top-down bitmap, so row 0 of the canvas is the top row. The
    // tests that compare canvas bytes with y * stride offsets rely on this.
    EXPECT_EQ(calls[1].info.header.biHeight, -8);
}

// The options are rebuilt before each try, so only one thing differs from a good set: first the
// encoding, then the missing OPT_STRETCH flag. The last try, unchanged and with the same window,
// shows that neither the window nor the other options caused the refusals.
TEST(ScreenDecoderApi, RefusedOptionsGiveNoDecoder) {
    pxtest::TestWindow window(16, 8);
    ByteStream stream;
    DecoderOptions options = pxtest::screenOptions('J', 16, 8, 32, 32, &stream);
    EXPECT_EQ(Pixora_Create(&options, window), nullptr);
    options = pxtest::screenOptions('X', 16, 8, 32, 32, &stream);
    options.flags &= ~OPT_STRETCH;
    EXPECT_EQ(Pixora_Create(&options, window), nullptr);
    options = pxtest::screenOptions('X', 16, 8, 32, 32, &stream);
    IDecoder* decoder = Pixora_Create(&options, window);
    EXPECT_NE(decoder, nullptr);
    EXPECT_EQ(Pixora_Delete(decoder), 1);
}

TEST(ScreenDecoderApi, DecodingFailuresReachTheViewerWithTheirCodes) {
    ByteStream stream;
    pxtest::ViewerSession session(pxtest::screenOptions('X', 16, 8, 32, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);

    const sender::PlainFrame frame =
        sender::makePlainFrame(std::vector<std::uint8_t>(16 * 8 * 4, 1));
    stream.append(frame.payload);
    // The payload is already in the stream, so the error raised comes from the failing read and
    // not from a lack of bytes.
    stream.failAt(0);
    EXPECT_EQ(pxtest::raisedCode([&] { decoder->Decode(&frame.header); }), PIXORA_E_READ_FAILED);

    std::vector<std::uint8_t> unknown(28, 0);
    // The first byte tells control messages apart, and 99 is one the decoder has no handling for.
    // The rest stays zero.
    unknown[0] = 99;
    const auto* control = reinterpret_cast<const ControlMessage*>(unknown.data());
    EXPECT_EQ(pxtest::raisedCode([&] { decoder->Decode(control); }), PIXORA_E_INVALID_DATA);
}

}  // namespace

namespace {

// A viewer without a window still gets its pixels decoded; nothing is painted.
TEST(ScreenDecoderApi, WithoutAWindowDecodesIntoTheCanvas) {
    ByteStream stream;
    DecoderOptions options = pxtest::screenOptions('X', 16, 8, 32, 32, &stream);
    IDecoder* decoder = Pixora_Create(&options, nullptr);
    ASSERT_NE(decoder, nullptr);

    std::vector<std::uint8_t> pixels(16 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The cast wraps at 256. A row of 64 bytes moves the start value by 448, which is 192
        // after wrapping, so neighbouring rows differ and a row painted one line off is noticed.
        pixels[i] = static_cast<std::uint8_t>(i * 7);
    }
    const sender::PlainFrame frame = sender::makePlainFrame(pixels);
    stream.append(frame.payload);
    decoder->Decode(&frame.header);
    decoder->Paint();

    // The canvas paints into any device context on request.
    pxtest::TestWindow target(16, 8);
    HDC dc = GetDC(target);
    const RECT whole{0, 0, 16, 8};
    EXPECT_EQ(decoder->PaintTo(dc, &whole, nullptr), 1);
    ReleaseDC(target, dc);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint8_t* p = &pixels[(y * 16 + x) * 4];
            // Canvas pixels lie as blue, green, red and an ignored fourth byte. Pixel (1, 0) holds
            // 28, 35, 42 and is expected as 0x2A231C.
            ASSERT_EQ(target.pixel(x, y), static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]))
                << x << "," << y;
        }
    }
    EXPECT_EQ(Pixora_Delete(decoder), 1);
}

}  // namespace
