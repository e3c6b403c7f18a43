// Snapshots of a screen decoder's state through the exported API: the inflate
// history between Zip messages, the tile store and the cursor table, taken
// from one screen decoder and restored into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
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

// A tile is 64 x 64 pixels of 4 bytes, 16384 bytes. The sizes built from it hold for the 32-bit
// screens here; a 16-bit tile takes half of it.
constexpr int kTileBytes = 64 * 64 * 4;

// The canvas is 128 x 64, so two tiles fit side by side and a tile taken from the right half can
// be recalled into the left one. The screen decoder reads its payloads from the given stream,
// which must therefore outlive it.
DecoderOptions cachedScreen(ByteStream* stream, int slots, int bitDepth = 32) {
    return pxtest::withTileCache(pxtest::screenOptions('X', 128, 64, bitDepth, bitDepth, stream), slots);
}

// Asks for the size with a null buffer, then fills a buffer of just that size. Both calls must
// answer the same number. A screen whose cache was removed answers 0 and gives an empty vector,
// while an empty cache still gives its 8-byte header.
Bytes cacheState(IDecoder* decoder) {
    Bytes state(std::size_t(decoder->GetCacheState(nullptr, 0)));
    EXPECT_EQ(decoder->GetCacheState(state.data(), std::int32_t(state.size())), std::int32_t(state.size()));
    return state;
}

// The payload goes into the stream before the header is decoded, because Decode reads the tile
// records from there while it runs.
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

// A buffer that is too small is treated as a size query. With 100 slots the state takes 100 *
// 16384 + 8 = 1638408 bytes; a buffer one byte shorter gets that number back and keeps its 0xCC
// filling.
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

TEST(CacheSnapshot, TilesTakenFromOneScreenAreRecalledInAnother) {
    Bytes record;
    Bytes painted;
    {
        // The first screen lives in its own scope, so it is gone before the second is made and the
        // tile can reach the second screen through the record alone.
        ByteStream stream;
        ViewerSession session(cachedScreen(&stream, 10));
        ASSERT_NE(session.decoder(), nullptr);
        painted = pxtest::noiseBytes(1, std::size_t(session.canvasStride()) * 64);
        sendFrame(stream, session.decoder(), painted);
        // Slot 9, the last of ten, takes the 64 x 64 pixels at x 64, which is the right half of
        // the frame just painted.
        send(stream, session.decoder(), CACHE_ADD, {{9, 64, 0, 64, 64}});
        record = cacheState(session.decoder());
        ASSERT_EQ(record.size(), std::size_t(10 * kTileBytes + 8));
    }
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 100));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->SetCacheState(record.data(), std::int32_t(record.size())), std::int32_t(record.size()));
    // The restored record also brings its slot count: the screen was made with 100 slots and now
    // answers for 10.
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 10 * kTileBytes + 8);
    EXPECT_EQ(cacheState(decoder), record);

    // Slot 10 existed in this screen's own cache of 100 but lies one past the end of the restored
    // one. It comes first to show that an index out of range does not keep the next record from
    // being drawn.
    send(stream, decoder, CACHE_HIT, {{10, 0, 0, 64, 64}, {9, 0, 0, 64, 64}});
    const Bytes canvas = session.canvasBytes();
    const std::size_t stride = std::size_t(session.canvasStride());
    for (std::size_t row = 0; row < 64; ++row) {
        // At 4 bytes a pixel the tile's 64 columns are 256 bytes. They came from bytes 256 to 511
        // of each painted row and now stand at bytes 0 to 255.
        ASSERT_EQ(Bytes(canvas.begin() + row * stride, canvas.begin() + row * stride + 256),
                  Bytes(painted.begin() + row * stride + 256, painted.begin() + row * stride + 512))
            << "row " << row;
    }
}

// The header holds the slot count and the bytes of a pixel, not the bit depth. 15 and 16 bits both
// take 2 bytes, so a restore cannot tell them apart and logs 16. The record itself stays the same
// through the round trip.
TEST(CacheSnapshot, FifteenBitTilesRestoreAsSixteen) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 2, 15));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    const Bytes record = cacheState(decoder);
    ASSERT_EQ(record.size(), std::size_t(2 * 64 * 128 + 8));
    // Two little-endian 32-bit numbers: 2 slots, then 2 bytes a pixel. The tiles follow, 64 rows
    // of 128 bytes for each slot.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), (Bytes{2, 0, 0, 0, 2, 0, 0, 0}));

    LogCapture log;
    EXPECT_EQ(decoder->SetCacheState(record.data(), std::int32_t(record.size())), std::int32_t(record.size()));
    EXPECT_TRUE(log.contains("tilecache: cnt.2, delta.128, bitDepth.16"));
    EXPECT_EQ(cacheState(decoder), record);
}

TEST(CacheSnapshot, NullRecordRemovesTheCache) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 4));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    LogCapture log;
    EXPECT_EQ(decoder->SetCacheState(nullptr, 0), 0);
    EXPECT_EQ(screenDecoderLines(log), (Lines{"V { DecoderImpl::SetCacheState", "V } DecoderImpl::SetCacheState"}));
    EXPECT_TRUE(log.contains("cache deleted"));
    // Without a cache there is not even a header, so the size is 0 here and not the 8 of a cache
    // without slots.
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 0);

    const Bytes before = session.canvasBytes();
    // The hit finds no cache to draw from, yet its payload must still be read from the stream.
    // Bytes left behind would be taken for the start of the next message.
    send(stream, decoder, CACHE_HIT, {{0, 0, 0, 8, 8}});
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(session.canvasBytes(), before);
}

#ifndef _WIN32  // the library's MessageBoxA is a real box on Windows that no test can answer
struct MessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// The handler is a plain function pointer and cannot carry a test object, so the boxes are
// gathered in a global. SetUp clears it for each test.
std::vector<MessageBox> g_boxes;

// Answering IDOK at once lets the library's call return, so the restore that raised the box runs
// on to its end.
int recordBox(HWND owner, const char* text, const char* caption, UINT type) {
    g_boxes.push_back({owner, text, caption, type});
    return IDOK;
}

// Starts each test with a screen whose cache has been removed and with message boxes recorded
// instead of shown. The cache is removed before the handler is set, so the list holds what the
// test itself causes.
class CacheRestoreWithoutCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(decoder(), nullptr);
        ASSERT_EQ(decoder()->SetCacheState(nullptr, 0), 0);
        g_boxes.clear();
        pxhost::setMessageBoxHandler(&recordBox);
    }
    // The handler is process-wide, so it is taken out again before other tests run.
    void TearDown() override { pxhost::setMessageBoxHandler(nullptr); }

    IDecoder* decoder() const { return m_session.decoder(); }

    // Declared before the session, which is given its address: members are built in this order and
    // destroyed in reverse, so the stream is there for the session's whole life.
    ByteStream m_stream;
    ViewerSession m_session{cachedScreen(&m_stream, 4)};
};

TEST_F(CacheRestoreWithoutCache, MakesAnEmptyCacheAfterTheBugBox) {
    // The new cache has no tile side: slots of no bytes.
    const Bytes record = sender::makeTileCacheState(3, 4, {});
    // The answer is the header's 8 bytes. Three slots of 4-byte pixels would need 3 * 16384 bytes
    // more in a cache with a tile side of 64, but here each slot is empty and the record is
    // complete.
    EXPECT_EQ(decoder()->SetCacheState(record.data(), std::int32_t(record.size())), 8);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].owner, nullptr);
    EXPECT_EQ(g_boxes[0].text, "bug");
    EXPECT_EQ(g_boxes[0].caption, "cache");
    EXPECT_EQ(g_boxes[0].type, UINT(MB_OK));
    EXPECT_EQ(cacheState(decoder()), record);

    const Bytes before = m_session.canvasBytes();
    // Slot 0 is within the count of 3 but holds no bytes, so the hit must draw nothing. It raises
    // no second box either, since a cache now exists.
    send(m_stream, decoder(), CACHE_HIT, {{0, 0, 0, 1, 1}});
    EXPECT_EQ(m_session.canvasBytes(), before);
    EXPECT_EQ(g_boxes.size(), 1u);
}
#endif

// Records the tile cache refuses: none of them is read past its size.
struct RefusedCase {
    const char* name;
    Bytes record;
    // How many bytes of the record are handed over. The two short cases give one byte less than
    // the record holds, such as 32775 of 32776 for two slots.
    std::int32_t size;
};

class RefusedCacheRecord : public testing::TestWithParam<RefusedCase> {};

// A refused record does not leave the old cache in place. The screen had 4 slots, and afterwards
// the size is 8, the header alone, which also differs from the 0 of a removed cache.
TEST_P(RefusedCacheRecord, LeavesAnEmptyCacheAndGivesMinusOne) {
    const RefusedCase& c = GetParam();
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 4));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // The record's own buffer holds exactly size bytes, so a read past it would show.
    const Bytes record(c.record.begin(), c.record.begin() + c.size);
    EXPECT_EQ(decoder->SetCacheState(record.data(), c.size), -1);
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 8);
}

// Each record has one thing wrong with it. FivePixelBytes has the very size its header asks for, 8
// + 20480, so only the pixel size can be the reason. HugeCount asks for 0x7FFFFFFF * 16384 bytes,
// a product that does not fit 32 bits and must not wrap round to a size that seems to match.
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
    // A monochrome cursor stacks its AND mask on its XOR mask, so the height is twice the 32 rows
    // shown. The slot is also the seed of the noise, which gives each slot a different shape.
    shape.height = 64;
    shape.data = pxtest::noiseBytes(slot, 64 * 4);
    return shape;
}

TEST(CursorSnapshot, HeaderRoundTripAndShapes) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 1));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    LogCapture log;

    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16);
    Bytes header(16, 0xCC);
    EXPECT_EQ(decoder->GetCursorState(header.data(), 16), 16);
    // The table of a new screen decoder: a header of 16 bytes and no cursors. Setting that same
    // header back must leave the table empty, at size 16.
    EXPECT_EQ(header, sender::makeCursorState(20, 1, 0, {}));
    EXPECT_EQ(decoder->SetCursorState(header.data(), 16, nullptr), 16);
    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16);

    const Bytes shapes = sender::makeCursorState(8, 1, 3, {arrow(2), arrow(5)});
    EXPECT_EQ(decoder->SetCursorState(shapes.data(), std::int32_t(shapes.size()), nullptr),
              std::int32_t(shapes.size()));
    // The size query counts 4240 bytes for each cursor, 16 + 2 * 4240 = 8496 here. The call with a
    // buffer of that size answers 16, and the check that follows compares the header alone.
    EXPECT_EQ(decoder->GetCursorState(nullptr, 0), 16 + 2 * 4240);
    Bytes written(16 + 2 * 4240, 0xCC);
    EXPECT_EQ(decoder->GetCursorState(written.data(), std::int32_t(written.size())), 16);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 16), sender::makeCursorState(8, 1, 3, {}));

    // The capture began after the screen decoder was made, so the first scope is the first size
    // query above. The two SetCursorState scopes belong to the bare header and to the two shapes.
    const Lines scopes = screenDecoderLines(log);
    EXPECT_EQ(Lines(scopes.begin(), scopes.begin() + 2),
              (Lines{"V { DecoderImpl::GetCursorState", "V } DecoderImpl::GetCursorState"}));
    EXPECT_EQ(std::count(scopes.begin(), scopes.end(), "V { DecoderImpl::SetCursorState"), 2);
}

// The size must match the end of the last cursor exactly. One extra byte gives -1, though by then
// the cursor in front of it has been made.
TEST(CursorSnapshot, RecordsThatDoNotEndAtTheSizeGiveMinusOne) {
    ByteStream stream;
    ViewerSession session(cachedScreen(&stream, 1));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->SetCursorState(nullptr, 0, nullptr), -1);
    Bytes longer = sender::makeCursorState(20, 1, 0, {arrow(1)});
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

    // Cleared so that the cache query's scopes do not count. The stream state calls write no lines
    // at all, unlike the cache and cursor calls, and the check would fail on a single one.
    log.clear();
    Bytes state(std::size_t(decoder->GetStreamStateSize()));
    EXPECT_EQ(decoder->SaveStreamState(state.data()), std::int32_t(state.size()));
    EXPECT_EQ(decoder->LoadStreamState(state.data()), std::int32_t(state.size()));
    EXPECT_TRUE(log.lines().empty());
}

// Appends the payload first, as the decoder inflates it during the call. Messages must be given in
// the order they were built, since they share one deflate stream.
void decode(ByteStream& stream, IDecoder* decoder, const sender::ZipMessage& message) {
    stream.append(message.payload);
    decoder->Decode(&message.header);
}

// Zip messages on a 64 x 32 canvas at 16 bits: each message one rectangle of
// the whole canvas.
class StreamSnapshot : public testing::Test {
protected:
    static DecoderOptions zipScreen(ByteStream* stream) { return pxtest::screenOptions('Z', 64, 32, 16, 16, stream); }

    // The seed decides the samples, so the same seed gives the same 4096 bytes again. That
    // repetition is what makes a later message refer back to an earlier one.
    static std::vector<sender::ZipRect> wholeCanvas(std::uint32_t seed) {
        return {{RectHeader{0, 0, 64, 32}, pxtest::noiseBytes(seed, 64 * 32 * 2)}};
    }
};

TEST_F(StreamSnapshot, InflateStateCarriesTheStreamIntoANewScreenDecoder) {
    // One deflate stream; the last two messages repeat the first two, so
    // their deflate bytes refer back into the history of the first ones.
    sender::ZipMessageBuilder builder(2);
    const std::vector<sender::ZipMessage> before = builder.build({wholeCanvas(1), wholeCanvas(2)});
    // The same builder goes on with its stream. The two first messages hold 8192 bytes of samples,
    // well within the 32768 bytes that deflate can refer back.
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
        // The source goes on after the save, which gives the canvases to compare with and also
        // shows that saving did not disturb its stream.
        for (const sender::ZipMessage& message : after) {
            decode(stream, decoder, message);
            expected.push_back(session.canvasBytes());
        }
    }
    // Were the two canvases equal, a target that failed to draw the second message would pass
    // unnoticed.
    ASSERT_NE(expected[0], expected[1]);

    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    // Loaded before the first message, because that message already refers to history the new
    // inflater does not have.
    ASSERT_EQ(decoder->LoadStreamState(state.data()), std::int32_t(state.size()));
    for (std::size_t i = 0; i < after.size(); ++i) {
        decode(stream, decoder, after[i]);
        EXPECT_EQ(session.canvasBytes(), expected[i]) << "message " << i;
    }
}

TEST_F(StreamSnapshot, WithoutTheStateTheContinuedStreamFails) {
    sender::ZipMessageBuilder builder(2);
    // The messages are thrown away. Building them moves the builder's history on, so that the next
    // one refers to bytes this screen never received.
    builder.build({wholeCanvas(1), wholeCanvas(2)});
    const std::vector<sender::ZipMessage> after = builder.build({wholeCanvas(1)});

    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    ASSERT_NE(session.decoder(), nullptr);
    EXPECT_EQ(pxtest::raisedCode([&] { decode(stream, session.decoder(), after[0]); }),
              PIXORA_E_INFLATE_FAILED);
}

// A 256 x 256 screen at 16 bits sent in three bands, one a message, by a
// sender that lets state cross from the first message into the second, as a
// remote host may: a run that goes on into it, or inflated bytes that wait in
// the reader for it. Nothing crosses into the third message.
enum class Crossing { Run, InflatedBytes };

struct CrossingCase {
    const char* name;
    Crossing crossing;
};

// Makes GoogleTest print the case by name instead of as raw bytes.
void PrintTo(const CrossingCase& c, std::ostream* out) { *out << c.name; }

class CrossingStreamSnapshot : public testing::TestWithParam<CrossingCase> {
protected:
    static constexpr std::int16_t kSide = 256;
    // Two bytes a sample, so a row is 512 bytes and a band of 64 rows is 32768.
    static constexpr std::size_t kStride = 2 * kSide;

    static DecoderOptions zipScreen(ByteStream* stream) {
        return pxtest::screenOptions('Z', kSide, kSide, 16, 16, stream);
    }

    // The runs are written into the samples before anything is built, and one builder makes the
    // three messages in sending order, so they form one deflate stream.
    void SetUp() override {
        m_bands.push_back({{0, 0, kSide, 64}, pxtest::noiseBytes(1, 64 * kStride)});
        m_bands.push_back({{0, 64, kSide, 128}, pxtest::noiseBytes(2, 64 * kStride)});
        m_bands.push_back({{0, 128, kSide, kSide}, shiftedRows(pxtest::noiseBytes(3, kStride), 128)});
        sender::ZipMessageBuilder builder(2);
        if (GetParam().crossing == Crossing::Run) {
            // The first band's last row and the second band's first row: one
            // run of 512 samples, 256 of them left for the second message.
            fillRow(m_bands[0].samples, 63);
            fillRow(m_bands[1].samples, 0);
        } else {
            builder.carryInflatedBytes(100);
        }
        // The first two messages are built in one call, the third by a call of its own: the
        // crossing lies between the first and the second.
        m_messages = builder.build({{m_bands[0]}, {m_bands[1]}});
        m_messages.push_back(builder.build({{m_bands[2]}})[0]);
        // The test relies on the third message staying within one chunk, so its size is checked
        // here rather than assumed.
        ASSERT_LT(m_messages[2].payload.size(), 2 + sender::ZIP_CHUNK_SIZE);
    }

    // One row of samples, turned by a sample more on each row: the message
    // deflates into a single chunk, so that a decoder that loses its step
    // reads no further and draws wrong pixels without an error.
    static Bytes shiftedRows(const Bytes& row, std::size_t rows) {
        Bytes samples;
        for (std::size_t y = 0; y < rows; ++y) {
            // Two bytes for each sample turned. Row 1 starts at byte 2 and ends with bytes 0 and
            // 1; the remainder keeps the turn below the 512 bytes of a row.
            const std::size_t turn = 2 * (y % kSide);
            samples.insert(samples.end(), row.begin() + std::ptrdiff_t(turn), row.end());
            samples.insert(samples.end(), row.begin(), row.begin() + std::ptrdiff_t(turn));
        }
        return samples;
    }

    // Writes the sample 0x1234, low byte first, across one row. Row 63, the last of a band, starts
    // at byte 63 * 512 = 32256.
    static void fillRow(Bytes& samples, std::size_t row) {
        for (std::size_t x = 0; x < kStride; x += 2) {
            samples[row * kStride + x] = 0x34;
            samples[row * kStride + x + 1] = 0x12;
        }
    }

    // The canvas with the bands of the given messages drawn and the rest as
    // a new screen decoder leaves it.
    Bytes drawn(std::initializer_list<std::size_t> messages) const {
        // The vector starts as zeros, which is also how a new canvas looks, so bands that are not
        // listed are expected to be blank.
        Bytes canvas(kStride * kSide);
        for (const std::size_t m : messages) {
            const sender::ZipRect& band = m_bands[m];
            std::copy(band.samples.begin(), band.samples.end(),
                      canvas.begin() + std::ptrdiff_t(band.rect.top * kStride));
        }
        return canvas;
    }

    // Pixels of the canvas that differ from the expected one.
    static std::size_t pixelsOff(const Bytes& canvas, const Bytes& expected) {
        // An ASSERT cannot stand in a function that returns a value. The loop therefore goes on
        // after a size mismatch and is bounded by the shorter buffer.
        EXPECT_EQ(canvas.size(), expected.size());
        std::size_t off = 0;
        for (std::size_t i = 0; i + 1 < std::min(canvas.size(), expected.size()); i += 2) {
            // Adds 0 or 1, so a pixel counts once even when both of its bytes differ.
            off += canvas[i] != expected[i] || canvas[i + 1] != expected[i + 1];
        }
        return off;
    }

    std::vector<sender::ZipRect> m_bands;
    std::vector<sender::ZipMessage> m_messages;
};

// The state between the first two messages lies partly outside the inflater:
// no snapshot of it, and the stream goes on as if none had been asked for.
// Between the last two nothing crosses, and that snapshot restores exactly.
TEST_P(CrossingStreamSnapshot, RefusedWhileStateCrossesAndExactWhereNothingDoes) {
    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    decode(stream, decoder, m_messages[0]);
    // The filling shows whether a refused save touches the buffer: a single changed byte would
    // fail the check after it.
    Bytes state(std::size_t(decoder->GetStreamStateSize()), 0xCC);
    EXPECT_EQ(decoder->SaveStreamState(state.data()), -1);
    EXPECT_TRUE(std::all_of(state.begin(), state.end(), [](std::uint8_t b) { return b == 0xCC; }))
        << "a refused save wrote into the buffer";

    ASSERT_EQ(pxtest::raisedCode([&] { decode(stream, decoder, m_messages[1]); }), 0u);
    EXPECT_EQ(pixelsOff(session.canvasBytes(), drawn({0, 1})), 0u);
    // The same buffer serves again: the second message has used up what crossed, so the whole
    // state is back in the inflater and can be saved.
    ASSERT_EQ(decoder->SaveStreamState(state.data()), std::int32_t(state.size()));
    decode(stream, decoder, m_messages[2]);
    EXPECT_EQ(pixelsOff(session.canvasBytes(), drawn({0, 1, 2})), 0u);

    ByteStream restoredStream;
    ViewerSession restored(zipScreen(&restoredStream));
    ASSERT_NE(restored.decoder(), nullptr);
    ASSERT_EQ(restored.decoder()->LoadStreamState(state.data()), std::int32_t(state.size()));
    ASSERT_EQ(pxtest::raisedCode([&] { decode(restoredStream, restored.decoder(), m_messages[2]); }), 0u);
    // The stream state holds no pixels. The restored screen starts blank and shows the third band
    // alone, while the first screen shows all three.
    EXPECT_EQ(pixelsOff(restored.canvasBytes(), drawn({2})), 0u);
    EXPECT_EQ(restoredStream.remaining(), 0u);
}

// A screen decoder that holds crossing state of its own stream when a
// snapshot is loaded into it drops that state with its old inflater: the
// next message of the restored stream decodes exactly.
TEST_P(CrossingStreamSnapshot, LoadDropsTheTargetsCrossingState) {
    Bytes state;
    {
        ByteStream stream;
        ViewerSession source(zipScreen(&stream));
        ASSERT_NE(source.decoder(), nullptr);
        decode(stream, source.decoder(), m_messages[0]);
        decode(stream, source.decoder(), m_messages[1]);
        state.resize(std::size_t(source.decoder()->GetStreamStateSize()));
        ASSERT_EQ(source.decoder()->SaveStreamState(state.data()), std::int32_t(state.size()));
    }

    ByteStream stream;
    ViewerSession target(zipScreen(&stream));
    IDecoder* decoder = target.decoder();
    ASSERT_NE(decoder, nullptr);
    decode(stream, decoder, m_messages[0]);
    ASSERT_EQ(decoder->LoadStreamState(state.data()), std::int32_t(state.size()));
    ASSERT_EQ(pxtest::raisedCode([&] { decode(stream, decoder, m_messages[2]); }), 0u);
    // Loading leaves the target's canvas as it was: band 0 from its own stream stays, band 1 was
    // never drawn there, and band 2 comes from the restored stream.
    EXPECT_EQ(pixelsOff(target.canvasBytes(), drawn({0, 2})), 0u);
    EXPECT_EQ(stream.remaining(), 0u);
}

// The sync message starts the stream afresh and drops what crossed.
TEST_P(CrossingStreamSnapshot, AvailableAgainAfterASync) {
    ByteStream stream;
    ViewerSession session(zipScreen(&stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    decode(stream, decoder, m_messages[0]);
    Bytes state(std::size_t(decoder->GetStreamStateSize()));
    // Confirms that state is crossing at this point; without it the successful save after the sync
    // would prove nothing.
    ASSERT_EQ(decoder->SaveStreamState(state.data()), -1);
    // The sync is four bytes with the message type first. Nothing is appended to the stream for
    // it.
    const std::uint8_t sync[4] = {MSG_SYNC, 0, 0, 0};
    ASSERT_EQ(decoder->Decode(reinterpret_cast<const ControlMessage*>(sync)), 0);
    EXPECT_EQ(decoder->SaveStreamState(state.data()), std::int32_t(state.size()));
}

// Both ways of crossing run through each of the tests, since a run and waiting bytes are different
// state and a decoder could drop one and keep the other.
INSTANTIATE_TEST_SUITE_P(Crossings, CrossingStreamSnapshot,
                         testing::Values(CrossingCase{"RunIntoTheNextMessage", Crossing::Run},
                                         CrossingCase{"InflatedBytesCarriedOver", Crossing::InflatedBytes}),
                         [](const testing::TestParamInfo<CrossingCase>& row) { return std::string(row.param.name); });

}  // namespace
