// A viewer's tile cache through the exported API: the remote host stores
// areas of the screen, recalls them by slot, asks for the dump file, and sends
// records that break the bounds of the store, the tiles or the canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "posix/host.h"
#include "sender/plain_frame_message.h"
#include "sender/tile_cache_message.h"
#include "temp_current_directory.h"
#include "viewer_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pxtest::ByteStream;
using pxtest::ViewerSession;

constexpr int kWidth = 160;
constexpr int kHeight = 96;

DecoderOptions cachedScreen(ByteStream* stream, int slots) {
    return pxtest::withTileCache(pxtest::screenOptions('X', kWidth, kHeight, 32, 32, stream), slots);
}

Bytes pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 13 + seed + (i >> 8));
    return bytes;
}

class TileCacheSession : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(decoder(), nullptr); }

    IDecoder* decoder() const { return m_session.decoder(); }
    std::size_t stride() const { return std::size_t(m_session.canvasStride()); }

    void frame(const Bytes& pixels) {
        const sender::PlainFrame message = sender::makePlainFrame(pixels);
        m_stream.append(message.payload);
        decoder()->Decode(&message.header);
    }
    void tiles(std::uint8_t subType, const std::vector<TileRecord>& records) {
        const sender::TileMessage message = sender::makeTileCacheMessage(subType, records);
        m_stream.append(message.payload);
        decoder()->Decode(&message.header);
    }
    // An empty frame: it draws nothing and flushes what was marked.
    void flush() {
        const UpdateMessage empty = sender::plainFrameHeader(0);
        decoder()->Decode(&empty);
    }

    // Copies the w x h block at (fromX, fromY) of source to (x, y) of target.
    void copyBlock(const Bytes& source, int fromX, int fromY, Bytes& target, int x, int y, int w, int h) const {
        for (int row = 0; row < h; ++row) {
            std::memcpy(target.data() + (y + row) * stride() + x * 4, source.data() + (fromY + row) * stride() + fromX * 4,
                        std::size_t(w) * 4);
        }
    }

    ByteStream m_stream;
    ViewerSession m_session{cachedScreen(&m_stream, 8)};
};

TEST_F(TileCacheSession, StoredAreasAreRecalledAndShownAtTheNextFlush) {
    const Bytes first = pattern(stride() * kHeight, 1);
    frame(first);
    tiles(CACHE_ADD, {{0, 0, 0, 64, 64}, {5, 100, 40, 60, 56}});

    const Bytes second = pattern(stride() * kHeight, 2);
    const RECT whole{0, 0, kWidth, kHeight};
    decoder()->Invalidate(&whole);
    frame(second);
    m_session.pump();
    ASSERT_EQ(m_session.windowPixels(), m_session.painted(second));
    tiles(CACHE_HIT, {{5, 10, 20, 60, 56}, {0, 96, 0, 64, 64}});
    EXPECT_TRUE(pxhost::invalidRects(m_session.window()).empty());

    Bytes expected = second;
    copyBlock(first, 100, 40, expected, 10, 20, 60, 56);
    copyBlock(first, 0, 0, expected, 96, 0, 64, 64);
    EXPECT_EQ(m_session.canvasBytes(), expected);
    flush();
    const std::vector<RECT> invalid = pxhost::invalidRects(m_session.window());
    std::vector<std::vector<LONG>> boxes;
    for (const RECT& r : invalid) boxes.push_back({r.left, r.top, r.right, r.bottom});
    // The union of (10, 20, 70, 76) and (96, 0, 160, 64), in bands.
    EXPECT_EQ(boxes, (std::vector<std::vector<LONG>>{{96, 0, 160, 20}, {10, 20, 70, 64}, {96, 20, 160, 64},
                                                     {10, 64, 70, 76}}));
    m_session.pump();
    EXPECT_EQ(m_session.windowPixels(), m_session.painted(expected));
}

TEST_F(TileCacheSession, HostileRecordsAreReadAndSkipped) {
    const Bytes first = pattern(stride() * kHeight, 3);
    frame(first);
    tiles(CACHE_ADD, {{8, 0, 0, 8, 8}, {0, 0, 0, 65, 8}, {0, kWidth - 8, 0, 16, 8}, {0xFFFFFFFF, 0xFFFF, 0xFFFF,
                                                                                     0xFFFF, 0xFFFF},
                      {1, 0, 0, 8, 8}});
    const Bytes second = pattern(stride() * kHeight, 4);
    frame(second);
    tiles(CACHE_HIT, {{8, 0, 0, 8, 8}, {1, 0, 0, 8, 65}, {1, 0, kHeight - 4, 8, 8}, {1, 30, 40, 8, 8}});
    EXPECT_EQ(m_stream.remaining(), 0u);

    Bytes expected = second;
    copyBlock(first, 0, 0, expected, 30, 40, 8, 8);
    EXPECT_EQ(m_session.canvasBytes(), expected);
    // The stream is still in step: the next frame decodes whole.
    const Bytes third = pattern(stride() * kHeight, 5);
    frame(third);
    EXPECT_EQ(m_session.canvasBytes(), third);
}

TEST_F(TileCacheSession, DumpFileHoldsEveryRecord) {
    pxtest::TempCurrentDirectory directory;
    frame(pattern(stride() * kHeight, 6));
    tiles(sender::CACHE_DUMP, {{1, 0, 0, 64, 64}, {2, 64, 32, 32, 16}});
    const std::vector<std::string> files = directory.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("srn.32bpp-cnt.2(", 0), 0u) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 7), ").cache") << files[0];
    EXPECT_EQ(std::filesystem::file_size(directory.path() / files[0]), 108u + 2 * (4 + 64 * 64 * 4));
    EXPECT_EQ(m_stream.remaining(), 0u);
}

// A server ratio below 1/100 leaves tiles of no pixels: the dump still reads
// its records and writes each with no tile bytes.
TEST(TileCacheDump, TilesOfNoBytesAreDumpedWithoutThem) {
    pxtest::TempCurrentDirectory directory;
    ByteStream stream;
    DecoderOptions options = pxtest::withTileCache(pxtest::screenOptions('X', 10100, 10100, 32, 32, &stream), 4);
    options.serverRatio = {1, 101, {0, 0}};
    ViewerSession session{options};
    ASSERT_NE(session.decoder(), nullptr);
    const sender::TileMessage message = sender::makeTileCacheMessage(sender::CACHE_DUMP, {{1, 0, 0, 8, 8}});
    stream.append(message.payload);
    session.decoder()->Decode(&message.header);
    EXPECT_EQ(stream.remaining(), 0u);
    const std::vector<std::string> files = directory.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(directory.path() / files[0]), 108u + 4);
}

}  // namespace
