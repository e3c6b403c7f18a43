// The same Zip and Tight messages, decoded and painted into a real window, give
// the same window pixels on Linux and on Windows: each digest below was taken
// from the Linux build, and the Windows build (under Wine) must meet it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "sender/flz2_test_screen.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/zip_message.h"
#include "viewer_session.h"

namespace {

using pxtest::ByteStream;
using pxtest::ViewerSession;

constexpr int kWidth = 64;
constexpr int kHeight = 40;

// FNV-1a over the window's pixels; a black window would give 0x5DACBDC5.
std::uint32_t digest(const std::vector<std::uint32_t>& pixels) {
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((pixel >> shift) & 0xFF)) * 16777619u;
        }
    }
    return hash;
}

std::vector<std::uint8_t> rectOf(const std::vector<std::uint8_t>& screen, const RectHeader& r,
                                 int bytesPerPixel) {
    std::vector<std::uint8_t> rows;
    const std::size_t rowBytes = std::size_t(kWidth) * bytesPerPixel;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* row = screen.data() + y * rowBytes + r.left * bytesPerPixel;
        rows.insert(rows.end(), row, row + (r.right - r.left) * bytesPerPixel);
    }
    return rows;
}

TEST(WindowDigest, ZipMessagesShowTheLinuxPicture) {
    ByteStream stream;
    ViewerSession session(pxtest::screenOptions('Z', kWidth, kHeight, 16, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(kWidth, kHeight, 2, 5);
    sender::ZipMessageBuilder builder(2);
    std::vector<std::vector<sender::ZipRect>> messages;
    for (const RectHeader& r : {RectHeader{0, 0, 64, 24}, RectHeader{0, 24, 40, 40}}) {
        messages.push_back({sender::ZipRect{r, rectOf(screen, r, 2)}});
    }
    for (const sender::ZipMessage& message : builder.build(messages)) {
        stream.append(message.payload);
        decoder->Decode(&message.header);
    }
    session.pump();
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(digest(session.windowPixels()), 0xAA4DC56Fu);
}

TEST(WindowDigest, TightMessagesShowTheLinuxPicture) {
    ByteStream stream;
    ViewerSession session(pxtest::screenOptions('T', kWidth, kHeight, 32, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    sender::TightEncoder encoder(80);
    const sender::TightMessage tables = sender::makeTightTableBlock(encoder.Tables());
    stream.append(tables.payload);
    decoder->Decode(&tables.header);

    const std::vector<std::uint8_t> screen = sender::desktopLikeScreen(kWidth, kHeight, 4, 7);
    std::vector<sender::TightRect> rects;
    for (const RectHeader& r : {RectHeader{0, 0, 64, 16}, RectHeader{8, 16, 56, 40}}) {
        const std::uint8_t* first = screen.data() + (r.top * kWidth + r.left) * 4;
        rects.push_back({r, encoder.Image(first, r.right - r.left, r.bottom - r.top, kWidth * 4, 4)});
    }
    const sender::TightMessage images = sender::makeTightRectangles(rects);
    stream.append(images.payload);
    decoder->Decode(&images.header);
    session.pump();
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(digest(session.windowPixels()), 0x67A4D470u);
}

}  // namespace
