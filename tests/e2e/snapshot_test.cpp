// Snapshots of a screen decoder's state through the exported API: the inflate
// history between Zip messages, the tile store and the cursor table, taken
// from one screen decoder and restored into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "log_lines.h"
#include "noise_bytes.h"
#include "posix/host.h"
#include "raised_code.h"
#include "sender/plain_frame_message.h"
#include "sender/snapshot_records.h"
#include "sender/tile_cache_message.h"
#include "sender/zip_message.h"
#include "viewer_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using pxtest::ByteStream;
using pxtest::LogCapture;
using pxtest::screenDecoderLines;
using pxtest::ViewerSession;

// One full tile at 32 bits: 64 rows of 64 four-byte pixels, 16384 bytes.
constexpr int kTileBytes = 64 * 64 * 4;

// The canvas is exactly two tiles wide and one high, so a tile can be taken from one half and
// drawn into the other.
DecoderOptions cachedScreen(ByteStream* stream, int slots, int bitDepth = 32) {
    return pxtest::withTileCache(pxtest::screenOptions('X', 128, 64, bitDepth, bitDepth, stream), slots);
}

// Asks for the size with a null buffer first, then fills a buffer of just that size. With no cache
// the size is 0 and the result is empty.
Bytes cacheState(IDecoder* decoder) {
    Bytes state(std::size_t(decoder->GetCacheState(nullptr, 0)));
    EXPECT_EQ(decoder->GetCacheState(state.data(), std::int32_t(state.size())), std::int32_t(state.size()));
    return state;
}

// The payload must be in the stream before Decode is called, since the decoder gets only the
// header as an argument and reads the records from the stream.
void send(ByteStream& stream, IDecoder* decoder, std::uint8_t subType, const std::vector<TileRecord>& records) {
    const sender::TileMessage message = sender::makeTileCacheMessage(subType, records);
    stream.append(message.payload);
    decoder->Decode(&message.header);
}

void sendFrame(ByteStream& stream, IDecoder* decoder, const Bytes& pixels) {
    const sender::PlainFrame frame = sender::makePlainFrame(pixels);
    stream.append(frame.payload);
    decoder->Decode(&frame.header);
}

// A full state takes 100 * 16384 bytes of tiles and an 8-byte header, 1638408 in all. A buffer one
// byte too short gets the needed size as the result and stays untouched, as the 0xCC filling
// shows.
TEST(CacheSnapshot, SizeQueryWritesNothing) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 100));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 1638408);
    Bytes shortBuffer(1638407, 0xCC);
    EXPECT_EQ(decoder->GetCacheState(shortBuffer.data(), std::int32_t(shortBuffer.size())), 1638408);
    EXPECT_EQ(shortBuffer, Bytes(1638407, 0xCC));
}

// The second decoder starts with 100 slots and takes over a record of ten. Afterwards it has ten
// slots itself: the record replaces the cache and is not merged into it.
TEST(CacheSnapshot, TilesTakenFromOneScreenAreRecalledInAnother) {
    Bytes record;
    Bytes painted;
    {
        ByteStream stream;
        ViewerSession session(cachedScreen(&stream, 10));
        ASSERT_NE(session.decoder(), nullptr);
        painted = pxtest::noiseBytes(1, std::size_t(session.canvasStride()) * 64);
        sendFrame(stream, session.decoder(), painted);
        // Stores the right half of the canvas, from x = 64, in slot 9, the last of the ten. A
        // restore that dropped the end of the record would lose this tile.
        send(stream, session.decoder(), CACHE_ADD, {{9, 64, 0, 64, 64}});
        record = cacheState(session.decoder());
        ASSERT_EQ(record.size(), std::size_t(10 * kTileBytes + 8));
    }
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 100));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->SetCacheState(record.data(), std::int32_t(record.size())), std::int32_t(record.size()));
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 10 * kTileBytes + 8);
    EXPECT_EQ(cacheState(decoder), record);

    // Slot 10 would have been valid among the original 100 but lies just past the ten restored
    // ones. It must be skipped without stopping the record after it, which draws slot 9 at the
    // left edge.
    send(stream, decoder, CACHE_HIT, {{10, 0, 0, 64, 64}, {9, 0, 0, 64, 64}});
    const Bytes canvas = session.canvasBytes();
    const std::size_t stride = std::size_t(session.canvasStride());
    for (std::size_t row = 0; row < 64; ++row) {
        // A tile row is 64 * 4 = 256 bytes. The left half of the new canvas is compared with the
        // right half of the old one, where the tile was taken.
        ASSERT_EQ(Bytes(canvas.begin() + row * stride, canvas.begin() + row * stride + 256),
                  Bytes(painted.begin() + row * stride + 256, painted.begin() + row * stride + 512))
            << "row " << row;
    }
}

// The header holds the slot count and the bytes per pixel, both 2 here, as little-endian 32-bit
// numbers. Since 15 and 16 bits both take two bytes, the record can't tell them apart and the
// restored cache reports 16.
TEST(CacheSnapshot, FifteenBitTilesRestoreAsSixteen) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 2, 15));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    const Bytes record = cacheState(decoder);
    ASSERT_EQ(record.size(), std::size_t(2 * 64 * 128 + 8));
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), (Bytes{2, 0, 0, 0, 2, 0, 0, 0}));

    LogCapture log;
    EXPECT_EQ(decoder->SetCacheState(record.data(), std::int32_t(record.size())), std::int32_t(record.size()));
    EXPECT_TRUE(log.contains("tilecache: cnt.2, delta.128, bitDepth.16"));
    EXPECT_EQ(cacheState(decoder), record);
}

// A null record removes the cache altogether. The state size is then 0, whereas an empty cache
// still reports its 8-byte header.
TEST(CacheSnapshot, NullRecordRemovesTheCache) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 4));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    LogCapture log;
    EXPECT_EQ(decoder->SetCacheState(nullptr, 0), 0);
    EXPECT_EQ(screenDecoderLines(log), (Lines{"V { DecoderImpl::SetCacheState", "V } DecoderImpl::SetCacheState"}));
    EXPECT_TRUE(log.contains("cache deleted"));
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 0);

    const Bytes before = session.canvasBytes();
    send(stream, decoder, CACHE_HIT, {{0, 0, 0, 8, 8}});
    // Even without a cache the records must be read from the stream, or the next message would
    // start in the middle of them.
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(session.canvasBytes(), before);
}

#ifndef _WIN32  // the library's MessageBoxA is a real box on Windows that no test can answer
struct MessageBox {
    HWND owner;
    // Text and caption are kept as copies, so the checks don't depend on the caller's pointers
    // after the call.
    std::string text;
    std::string caption;
    UINT type;
};
// The handler is a plain function with no object to store into, hence a global. SetUp empties it
// so that boxes from an earlier test aren't counted.
std::vector<MessageBox> g_boxes;

int recordBox(HWND owner, const char* text, const char* caption, UINT type) {
    g_boxes.push_back({owner, text, caption, type});
    return IDOK;
}

class CacheRestoreWithoutCache : public testing::Test {
protected:
    // Removes the cache the session was created with, which is the starting point of the test. The
    // handler is installed last, and TearDown takes it out again even when a check here or in the
    // test fails.
    void SetUp() override {
        ASSERT_NE(decoder(), nullptr);
        ASSERT_EQ(decoder()->SetCacheState(nullptr, 0), 0);
        g_boxes.clear();
        pxhost::setMessageBoxHandler(&recordBox);
    }
    void TearDown() override { pxhost::setMessageBoxHandler(nullptr); }

    IDecoder* decoder() const { return m_session.decoder(); }

    // Must stay ahead of the session, whose initialiser takes the stream's address and which has
    // to be destroyed first.
    ByteStream m_stream;
    ViewerSession m_session{cachedScreen(&m_stream, 4)};
};

TEST_F(CacheRestoreWithoutCache, MakesAnEmptyCacheAfterTheBugBox) {
    // The new cache has no tile side: slots of no bytes.
    const Bytes record = sender::makeTileCacheState(3, 4, {});
    // Only the header is taken: 8 bytes. Three slots of full 32-bit tiles would have needed 3 *
    // 16384 + 8 = 49160.
    EXPECT_EQ(decoder()->SetCacheState(record.data(), std::int32_t(record.size())), 8);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, nullptr);
    EXPECT_EQ(g_boxes[0].text, "bug");
    EXPECT_EQ(g_boxes[0].caption, "cache");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OK));
    // The slot count of 3 survives although the slots hold nothing, so the state written back
    // equals the record.
    EXPECT_EQ(cacheState(decoder()), record);

    const Bytes before = m_session.canvasBytes();
    // Slot 0 is within the count but has no bytes to draw from. The hit must leave the canvas
    // alone and show no second box.
    send(m_stream, decoder(), CACHE_HIT, {{0, 0, 0, 1, 1}});
    EXPECT_EQ(m_session.canvasBytes(), before);
    EXPECT_EQ(g_boxes.size(), 1u);
}
#endif

// Records the tile cache refuses: none of them is read past its size.
struct RefusedCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    Bytes record;
    // The size given to the decoder, which may be less than the record built above but never more,
    // as the test copies this many bytes from it.
    std::int32_t size;
};

class RefusedCacheRecord : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCacheRecord, LeavesAnEmptyCacheAndGivesMinusOne) {
    const RefusedCase& c = GetParam();
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 4));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // The record's own buffer holds exactly size bytes, so a read past it would show.
    const Bytes record(c.record.begin(), c.record.begin() + c.size);
    EXPECT_EQ(decoder->SetCacheState(record.data(), c.size), -1);
    // The 8 bytes are the header of an empty cache. The four slots from before are gone, so a
    // refused record doesn't leave the old cache in place, nor does it remove the cache as a null
    // record does.
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 8);
}

// The first two cases are one byte short: 7 for the 8-byte header, 32775 where two tiles and a
// header need 32776. FivePixelBytes has a matching size, so only the pixel size can refuse it. In
// HugeCount the slot bytes overflow: 0x7FFFFFFF * 16384 wraps to -16384 in 32 bits, which a plain
// comparison with the size would let through.
INSTANTIATE_TEST_SUITE_P(
    Records, RefusedCacheRecord,
    testing::Values(RefusedCase{"ShorterThanItsHeader", sender::makeTileCacheState(1, 4, {}), 7},
                    RefusedCase{"ShorterThanItsSlots", sender::makeTileCacheState(2, 4, Bytes(2 * kTileBytes)),
                                2 * kTileBytes + 7},
                    RefusedCase{"NegativeCount", sender::makeTileCacheState(-1, 4, {}), 8},
                    RefusedCase{"FivePixelBytes", sender::makeTileCacheState(1, 5, Bytes(64 * 64 * 5)),
                                8 + 64 * 64 * 5},
                    RefusedCase{"HugeCount", sender::makeTileCacheState(0x7FFFFFFF, 4, Bytes(kTileBytes)),
                                8 + kTileBytes}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

// A monochrome 32 x 32 cursor: 64 mask rows of 4 bytes.
sender::CursorShape arrow(std::uint8_t slot) {
    sender::CursorShape shape;
    shape.slot = slot;
    shape.width = 32;
    // Twice the visible height, because a monochrome cursor keeps its two masks one above the
    // other. A row of 32 one-bit pixels takes 4 bytes.
    shape.height = 64;
    shape.data = pxtest::noiseBytes(slot, 64 * 4);
    return shape;
}

// A fresh decoder has only the 16-byte header to save, and reading it back changes nothing. Then
// two shapes are loaded, and the reported size grows by 4240 bytes for each.
TEST(CursorSnapshot, HeaderRoundTripAndShapes) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 1));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    LogCapture log;

    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16);
    Bytes header(16, 0xCC);
    EXPECT_EQ(decoder->GetCursorState(header.data(), 16), 16);
    EXPECT_EQ(header, sender::makeCursorState(20, 1, 0, {}));
    EXPECT_EQ(decoder->SetCursorState(header.data(), 16, nullptr), 16);
    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16);

    const Bytes shapes = sender::makeCursorState(8, 1, 3, {arrow(2), arrow(5)});
    EXPECT_EQ(decoder->SetCursorState(shapes.data(), std::int32_t(shapes.size()), nullptr),
              std::int32_t(shapes.size()));
    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16 + 2 * 4240);
    Bytes written(16 + 2 * 4240, 0xCC);
    // The size query gives 8496, but the call that fills the buffer returns 16. Only those first
    // 16 bytes are compared, with the header values that were loaded.
    EXPECT_EQ(decoder->GetCursorState(written.data(), std::int32_t(written.size())), 16);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 16), sender::makeCursorState(8, 1, 3, {}));

    const Lines scopes = screenDecoderLines(log);
    EXPECT_EQ(Lines(scopes.begin(), scopes.begin() + 2),
              (Lines{"V { DecoderImpl::GetCursorState", "V } DecoderImpl::GetCursorState"}));
    // The two loads so far, header only and with shapes, each open one scope. The log has been
    // capturing since before the first call.
    EXPECT_EQ(std::count(scopes.begin(), scopes.end(), "V { DecoderImpl::SetCursorState"), 2);
}

TEST(CursorSnapshot, RecordsThatDoNotEndAtTheSizeGiveMinusOne) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 1));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // Unlike the tile cache, where a null record is a valid request and gives 0, a null cursor
    // record is an error.
    EXPECT_EQ(decoder->SetCursorState(nullptr, 0, nullptr), -1);
    Bytes longer = sender::makeCursorState(20, 1, 0, {arrow(1)});
    // One byte past the last shape makes the end of the parsed data differ from the size passed
    // in.
    longer.push_back(0);
    EXPECT_EQ(decoder->SetCursorState(longer.data(), std::int32_t(longer.size()), nullptr), -1);
    // The cursor made before the mismatch stays.
    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16 + 4240);
}

TEST(CacheSnapshot, TraceScopesAndSilentStreamOperations) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 1));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    LogCapture log;
    decoder->GetCacheState(nullptr, 0);
    EXPECT_EQ(screenDecoderLines(log), (Lines{"V { DecoderImpl::GetCacheState", "V } DecoderImpl::GetCacheState"}));

    // Drops the lines of GetCacheState, so that the final check sees only the stream calls, which
    // must log nothing.
    log.clear();
    Bytes state(std::size_t(decoder->GetStreamStateSize()));
    EXPECT_EQ(decoder->SaveStreamState(state.data()), std::int32_t(state.size()));
    EXPECT_EQ(decoder->LoadStreamState(state.data()), std::int32_t(state.size()));
    EXPECT_TRUE(log.lines().empty());
}

// Zip messages on a 64 x 32 canvas at 16 bits: each message one rectangle of
// the whole canvas.
class StreamSnapshot : public testing::Test {
protected:
    static DecoderOptions zipScreen(ByteStream* stream) { return pxtest::screenOptions('Z', 64, 32, 16, 16, stream); }

    // The noise depends on the seed alone, so the same seed gives the same 4096 bytes again. That
    // is what lets a later message be compressed as references to an earlier one.
    static std::vector<sender::ZipRect> wholeCanvas(std::uint32_t seed) {
        return {{RectHeader{0, 0, 64, 32}, pxtest::noiseBytes(seed, 64 * 32 * 2)}};
    }

    static void decode(ByteStream& stream, IDecoder* decoder, const sender::ZipMessage& message) {
        stream.append(message.payload);
        decoder->Decode(&message.header);
    }
};

// The first decoder saves its state halfway and then goes on, which provides the expected
// canvases. The second one loads that state and must draw the same from the remaining messages
// alone.
TEST_F(StreamSnapshot, InflateStateCarriesTheStreamIntoANewScreenDecoder) {
    // One deflate stream; the last two messages repeat the first two, so
    // their deflate bytes refer back into the history of the first ones.
    sender::ZipMessageBuilder builder(2);
    const std::vector<sender::ZipMessage> before = builder.build({wholeCanvas(1), wholeCanvas(2)});
    // Built by the same builder, so the deflate stream continues. Each repeated message starts
    // 8192 bytes after its first appearance, well within deflate's 32 KB window.
    const std::vector<sender::ZipMessage> after = builder.build({wholeCanvas(1), wholeCanvas(2)});

    Bytes state;
    std::vector<Bytes> expected;
    {
        ByteStream stream;
        ViewerSession session(zipScreen(&stream));
        IDecoder* decoder = session.decoder();
        ASSERT_NE(decoder, nullptr);
        for (const sender::ZipMessage& message : before) decode(stream, decoder, message);
        state.resize(std::size_t(decoder->GetStreamStateSize()));
        ASSERT_EQ(decoder->SaveStreamState(state.data()), std::int32_t(state.size()));
        for (const sender::ZipMessage& message : after) {
            decode(stream, decoder, message);
            expected.push_back(session.canvasBytes());
        }
    }
    // If both canvases were equal, the comparison below couldn't tell whether the second message
    // had been drawn at all.
    ASSERT_NE(expected[0], expected[1]);

    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // Loaded before the first message, since the inflater must already hold the history those
    // messages refer to.
    ASSERT_EQ(decoder->LoadStreamState(state.data()), std::int32_t(state.size()));
    for (std::size_t i = 0; i < after.size(); ++i) {
        decode(stream, decoder, after[i]);
        EXPECT_EQ(session.canvasBytes(), expected[i]) << "message " << i;
    }
}

// The counterpart to the test above: it shows that the continued messages really need the saved
// history, so the success there can't come from data that would decode on its own.
TEST_F(StreamSnapshot, WithoutTheStateTheContinuedStreamFails) {
    sender::ZipMessageBuilder builder(2);
    // The messages are thrown away; building them only moves the sender's deflate stream forward.
    // The next one then refers to bytes this decoder has never received.
    builder.build({wholeCanvas(1), wholeCanvas(2)});
    const std::vector<sender::ZipMessage> after = builder.build({wholeCanvas(1)});

    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    ASSERT_NE(session.decoder(), nullptr);
    EXPECT_EQ(pxtest::raisedCode([&] { decode(stream, session.decoder(), after[0]); }),
              PIXORA_E_INFLATE_FAILED);
}

}  // namespace
