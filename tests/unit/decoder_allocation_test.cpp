// Decoding in the steady state allocates nothing: every buffer is made at
// set-up or by the first message that needs it, and kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "byte_stream.h"
#include "noise_bytes.h"
#include "pixora/Decoder.h"
#include "pixora/FlzDec.h"
#include "pixora/ZipDec.h"
#include "ready_reader.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/plain_frame_message.h"
#include "sender/zip_message.h"
#include "test_allocator.h"
#include "test_canvas.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pxtest::allocationsAfterTheFirst;
using pxtest::noiseBytes;

TEST(DecoderAllocation, PlainFramesAndCopiesAllocateNothingOnceTheListBufferIsMade) {
    pxtest::TestCanvas target(64, 48, 16);
    pxtest::ByteStream stream;
    Decoder decoder;
    decoder.m_canvas = &target.canvas;
    decoder.m_stream = &stream;

    constexpr int REPEATS = 4;
    const sender::PlainFrame frame = sender::makePlainFrame(noiseBytes(1, 64 * 2 * 48));
    const sender::CopyRect copy = sender::makeCopyRect(3, -2, sender::tileArea({8, 8, 56, 40}, 16, 8));
    for (int i = 0; i < REPEATS; ++i) {
        stream.append(frame.payload);
        stream.append(copy.payload);
    }
    EXPECT_EQ(allocationsAfterTheFirst(REPEATS,
                                       [&] {
                                           decoder.Decode(&frame.header);
                                           decoder.Decode(&copy.header);
                                           target.canvas.FlushDirtyRegion();
                                       }),
              0);
}

// Compressed chunks go through the decoder's own table, stored ones straight
// to the canvas.
TEST(DecoderAllocation, Flz2MessagesAllocateNothing) {
    pxtest::TestCanvas target(64, 48, 16);
    pxtest::ByteStream stream;
    const auto decoder = std::make_unique<Flz2Dec>();
    decoder->m_canvas = &target.canvas;
    decoder->m_stream = &stream;

    constexpr int REPEATS = 4;
    sender::Flz2MessageBuilder builder;
    builder.addRectangle({0, 0, 64, 40}, 2, sender::desktopLikeScreen(64, 40, 2, 1),
                         sender::Flz2Chunking::Compressed, 8);
    builder.addRectangle({8, 40, 40, 48}, 2, noiseBytes(3, 32 * 8 * 2), sender::Flz2Chunking::Stored);
    const sender::Flz2Message message = builder.message();
    for (int i = 0; i < REPEATS; ++i) stream.append(message.payload);
    EXPECT_EQ(allocationsAfterTheFirst(REPEATS,
                                       [&] {
                                           decoder->Decode(&message.header);
                                           target.canvas.FlushDirtyRegion();
                                       }),
              0);
    EXPECT_EQ(stream.remaining(), 0u);
}

// Runs go on across the messages, so the decoder's pending run is exercised too.
TEST(DecoderAllocation, ZipMessagesAllocateNothing) {
    pxtest::TestCanvas target(64, 48, 16);
    pxtest::ByteStream stream;
    pxtest::ReadyReader reader(&stream);
    ZipDec decoder;
    decoder.SetRleFunc(16, 16);
    ASSERT_EQ(decoder.CreateBuffer(16), 1);
    decoder.m_canvas = &target.canvas;
    decoder.m_reader = &reader;
    decoder.m_stream = &stream;

    constexpr int REPEATS = 4;
    std::vector<std::vector<sender::ZipRect>> screens;
    for (int i = 0; i < REPEATS; ++i) {
        Bytes samples = noiseBytes(2 + i, 64 * 48 * 2);
        std::fill(samples.begin(), samples.begin() + 64 * 8 * 2, std::uint8_t(0x3C));
        std::fill(samples.end() - 64 * 8 * 2, samples.end(), std::uint8_t(0x3C));
        screens.push_back({{{0, 0, 64, 48}, samples}});
    }
    sender::ZipMessageBuilder builder(2);
    const std::vector<sender::ZipMessage> zips = builder.build(screens);
    for (const sender::ZipMessage& zip : zips) stream.append(zip.payload);
    int next = 0;
    EXPECT_EQ(allocationsAfterTheFirst(REPEATS,
                                       [&] {
                                           decoder.Decode(&zips[next++].header);
                                           target.canvas.FlushDirtyRegion();
                                       }),
              0);
    EXPECT_EQ(stream.remaining(), 0u);
}

}  // namespace
