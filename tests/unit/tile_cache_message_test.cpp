// Tile-cache messages: the sender's records, and hits, adds and dumps in the
// screen decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "pixora/DecorderThread.h"
#include "posix/host.h"
#include "raised_code.h"
#include "screen_decoder.h"
#include "sender/snapshot_records.h"
#include "sender/tile_cache_message.h"
#include "temp_current_directory.h"
#include "test_window.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Records = std::vector<TileRecord>;

TEST(TileCacheMessageBytes, RecordsAreTwelveLittleEndianBytes) {
    // The two records use different values in almost every field, so swapped fields or bytes would
    // show. The large crc and x reach the top bit of their fields.
    const sender::TileMessage m =
        sender::makeTileCacheMessage(CACHE_HIT, {{0x01020304, 128, 64, 64, 64}, {0xFFFFFFFF, 0xABCD, 1, 2, 0}});
    EXPECT_EQ(m.header.type, 0);
    // The literal pins the value on the wire, so that changing the constant alone would fail here.
    EXPECT_EQ(m.header.param, 'H');
    EXPECT_EQ(m.header.count, 2);
    EXPECT_EQ(m.payload, (Bytes{
                             0x04, 0x03, 0x02, 0x01,  // crc
                             0x80, 0x00, 0x40, 0x00,  // x, y
                             0x40, 0x00, 0x40, 0x00,  // w, h
                             0xFF, 0xFF, 0xFF, 0xFF,  //
                             0xCD, 0xAB, 0x01, 0x00,  //
                             0x02, 0x00, 0x00, 0x00,  //
                         }));
}

TEST(TileCacheMessageBytes, CountsAboveSixteenBitsAreRefused) {
    // The header's count has 16 bits: 65535 still fits, while 65536 would wrap to zero and
    // announce an empty message.
    EXPECT_EQ(sender::makeTileCacheMessage(CACHE_ADD, Records(0xFFFF)).header.count, 0xFFFF);
    EXPECT_THROW(sender::makeTileCacheMessage(CACHE_ADD, Records(0x10000)), std::length_error);
}

// 256 x 192 is 4 x 3 tiles of 64 pixels, so 12 tiles cover the canvas while the store has only 4
// slots. Tests that cover the canvas therefore use each slot several times.
constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kSlots = 4;
constexpr int kSide = 64;
// The distance between slot rows in bytes, 64 x 4 = 256, however narrow the stored area is.
constexpr int kRowBytes = kSide * 4;

// A 256 x 192 canvas at 32 bits with four 64-pixel tiles.
class TileMessages : public testing::Test {
protected:
    void SetUp() override {
        const DecoderOptions options =
            pxtest::withTileCache(pxtest::screenOptions('X', kWidth, kHeight, 32, 32, &m_stream), kSlots);
        m_decoder = pxtest::createScreenDecoder(options, m_window);
        // ASSERT, because the accessors below dereference the decoder without a check. The side is
        // asserted too, as the expected offsets are computed from kSide and not from the cache.
        ASSERT_NE(m_decoder, nullptr);
        ASSERT_EQ(cache().tileSide(), kSide);
        // Creating the decoder may have marked the canvas; emptying the region makes each test see
        // only its own marks.
        SetRectRgn(CanvasProbe::dirty(canvas()).Handle(), 0, 0, 0, 0);
    }

    Canvas& canvas() { return *m_decoder->canvas(); }
    TileCache& cache() { return *m_decoder->tileCache(); }

    // Queues the records first and then decodes, since the decoder reads them from the stream it
    // was created with. After a raise the unread records stay in the stream.
    void send(std::uint8_t subType, const Records& records) {
        const sender::TileMessage message = sender::makeTileCacheMessage(subType, records);
        m_stream.append(message.payload);
        m_decoder->Decode(&message.header);
    }

    Bytes canvasBytes() {
        const CanvasLayout layout = canvas().layout();
        return Bytes(layout.bits, layout.bits + layout.stride * kHeight);
    }
    // Slots lie one after another, so one range from slot 0 covers the store: 4 x 16384 = 65536
    // bytes.
    Bytes storeBytes() { return Bytes(cache().GetSlot(0), cache().GetSlot(0) + kSlots * cache().tileBytes()); }

    // Every canvas byte different from its neighbours.
    void paintPattern() {
        const CanvasLayout layout = canvas().layout();
        // The second term keeps rows apart. At a stride of 1024 bytes a step of 7 alone adds 7168,
        // a multiple of 256, so every row would repeat and a copy from the wrong row would go
        // unnoticed.
        for (int i = 0; i < layout.stride * kHeight; ++i) layout.bits[i] = std::uint8_t(i * 7 + i / 251);
    }
    void fillSlot(std::uint32_t n, std::uint8_t seed) {
        std::uint8_t* slot = cache().GetSlot(n);
        // Steps of 3 make neighbouring bytes differ, and the seed tells one slot's content from
        // another's.
        for (int i = 0; i < cache().tileBytes(); ++i) slot[i] = std::uint8_t(seed + i * 3);
    }

    // The dirty region as its rectangles.
    std::vector<RECT> dirty() { return pxhost::regionRects(CanvasProbe::dirty(canvas()).Handle()); }

    // True when the w x h block at (x, y) of the canvas holds the first w
    // pixels of the first h rows of slot.
    bool canvasHolds(const std::uint8_t* slot, int x, int y, int w, int h) {
        for (int row = 0; row < h; ++row) {
            const CanvasLayout layout = canvas().layout();
            // Canvas rows are a stride apart and slot rows kRowBytes apart, so each row needs its
            // own offsets. Only w x 4 bytes are compared; what lies to the right in the slot does
            // not matter.
            if (std::memcmp(layout.bits + (y + row) * layout.stride + x * 4, slot + row * kRowBytes,
                            std::size_t(w) * 4) != 0) {
                return false;
            }
        }
        return true;
    }

    // The window and the stream are declared before the decoder that uses them, so they are
    // destroyed after it.
    pxtest::TestWindow m_window{kWidth, kHeight};
    pxtest::ByteStream m_stream;
    pxtest::ScreenDecoder m_decoder;
};

void expectRects(const std::vector<RECT>& actual, const std::vector<RECT>& expected) {
    // ASSERT, since the loop indexes both vectors by the length of the first. It ends only this
    // helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].left, expected[i].left);
        EXPECT_EQ(actual[i].top, expected[i].top);
        EXPECT_EQ(actual[i].right, expected[i].right);
        EXPECT_EQ(actual[i].bottom, expected[i].bottom);
    }
}

// A stretch ratio together with the region that one hit on the tile at (128, 64) must mark under
// it.
struct HitCase {
    Fraction stretch;
    RECT dirty;
};

class TileHit : public TileMessages, public testing::WithParamInterface<HitCase> {};

TEST_P(TileHit, DrawsTheSlotAndMarksTheArea) {
    const HitCase c = GetParam();
    ASSERT_TRUE(canvas().SetStretchRatio(c.stretch.numerator, c.stretch.denominator, c.stretch.numerator,
                                         c.stretch.denominator));
    // Changing the ratio may itself mark the canvas, so the region is emptied once more before the
    // hit.
    SetRectRgn(CanvasProbe::dirty(canvas()).Handle(), 0, 0, 0, 0);
    fillSlot(2, 9);
    // Clears the window's pending update area, so that the check after the hit sees only what the
    // hit itself invalidated.
    ValidateRect(m_window, nullptr);

    // In a hit the record's first field selects the slot, here slot 2.
    send(CACHE_HIT, {{2, 128, 64, 64, 64}});
    EXPECT_TRUE(canvasHolds(cache().GetSlot(2), 128, 64, 64, 64));
    expectRects(dirty(), {c.dirty});
    EXPECT_TRUE(pxhost::invalidRects(m_window).empty());  // marked, not flushed
    EXPECT_EQ(m_stream.remaining(), 0u);
}

// At 1:1 the marked region is the tile itself. At 1:2 the tile 128, 64, 192, 128 halves to 64, 32,
// 96, 64, and the region is 3 wider on every side: 61, 29, 99, 67.
INSTANTIATE_TEST_SUITE_P(Stretch, TileHit,
                         testing::Values(HitCase{{1, 1}, {128, 64, 192, 128}}, HitCase{{1, 2}, {61, 29, 99, 67}}));

#ifndef _WIN32  // Windows counts no CombineRgn calls
// 480 hits (the whole canvas, 12 times over): one region combination for the
// message, and exactly the canvas marked.
TEST_F(TileMessages, HitsOfOneMessageMarkTheirAreaInOneCombination) {
    Records records;
    for (int round = 0; round < 40; ++round) {
        for (int tile = 0; tile < 12; ++tile) {
            // Tile 7, for example, lies in column 3 and row 1, so it goes to (192, 64) and comes
            // from slot 3.
            records.push_back({std::uint32_t(tile % kSlots), std::uint16_t(tile % 4 * kSide),
                               std::uint16_t(tile / 4 * kSide), kSide, kSide});
        }
    }
    // The counter keeps running from earlier calls, so only the difference across this message
    // counts.
    const std::uint64_t before = pxhost::regionCombinations();
    send(CACHE_HIT, records);
    expectRects(dirty(), {{0, 0, kWidth, kHeight}});
    EXPECT_EQ(pxhost::regionCombinations() - before, 1u);
}
#endif

TEST_F(TileMessages, CountZeroReadsAndChangesNothing) {
    paintPattern();
    fillSlot(0, 1);
    const Bytes canvasBefore = canvasBytes();
    const Bytes storeBefore = storeBytes();
    // Three stray bytes stand ready in the stream; a decoder that read anything for an empty
    // message would take them and raise the read count.
    m_stream.append({1, 2, 3});
    for (std::uint8_t subType : {CACHE_HIT, CACHE_ADD}) {
        send(subType, {});
        EXPECT_EQ(m_stream.reads(), 0);
        EXPECT_EQ(canvasBytes(), canvasBefore);
        EXPECT_EQ(storeBytes(), storeBefore);
        EXPECT_TRUE(dirty().empty());
    }
}

TEST_F(TileMessages, AddThenHitPutsThePixelsBack) {
    paintPattern();
    const Bytes painted = canvasBytes();
    // Gives the slot known content, so that bytes changed outside the added area can be noticed.
    fillSlot(1, 0x55);
    const Bytes slotBefore(cache().GetSlot(1), cache().GetSlot(1) + cache().tileBytes());

    send(CACHE_ADD, {{1, 30, 100, 40, 20}});
    // The area's rows sit rowBytes apart at the slot's start; the rest of the slot is as it was.
    const std::uint8_t* slot = cache().GetSlot(1);
    EXPECT_TRUE(canvasHolds(slot, 30, 100, 40, 20));
    // The area is 40 pixels wide and 20 high. In rows 0 to 19 the bytes from 160 on must be
    // unchanged, and in rows 20 to 63 the whole row.
    for (int row = 0; row < kSide; ++row) {
        const int from = row < 20 ? 40 * 4 : 0;
        EXPECT_TRUE(std::equal(slot + row * kRowBytes + from, slot + (row + 1) * kRowBytes,
                               slotBefore.begin() + row * kRowBytes + from))
            << "row " << row;
    }
    // An add only reads the canvas, so there is nothing to redraw.
    EXPECT_TRUE(dirty().empty());

    // Blanks the canvas, so that pixels found there afterwards can only have come from the slot.
    std::memset(canvas().layout().bits, 0, painted.size());
    send(CACHE_HIT, {{1, 30, 100, 40, 20}});
    const Bytes restored = canvasBytes();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The area covers x 30 to 69 and y 100 to 119; the rest must still be zero, which
            // shows that the hit wrote nothing beyond it.
            const bool inside = x >= 30 && x < 70 && y >= 100 && y < 120;
            const std::size_t at = std::size_t(y) * canvas().layout().stride + std::size_t(x) * 4;
            const Bytes pixel(restored.begin() + at, restored.begin() + at + 4);
            // ASSERT stops at the first wrong pixel instead of reporting up to 49152 of them.
            ASSERT_EQ(pixel, inside ? Bytes(painted.begin() + at, painted.begin() + at + 4) : Bytes(4, 0))
                << x << "," << y;
        }
    }
}

// Records that break a bound of the store, the tile or the canvas.
struct HostileCase {
    const char* name;
    TileRecord record;
};

class HostileTileRecord : public TileMessages, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTileRecord, IsSkippedAndTheNextRecordStillApplies) {
    // The bad record is sent alone first, to show that it changes nothing, and then ahead of a
    // good one, to show that the message goes on.
    const TileRecord bad = GetParam().record;
    for (std::uint8_t subType : {CACHE_HIT, CACHE_ADD}) {
        // Painted and filled anew in each round, because the good record of the round before has
        // changed the canvas or slot 3.
        paintPattern();
        fillSlot(0, 3);
        fillSlot(3, 4);
        SetRectRgn(CanvasProbe::dirty(canvas()).Handle(), 0, 0, 0, 0);
        const Bytes canvasBefore = canvasBytes();
        const Bytes storeBefore = storeBytes();

        send(subType, {bad});
        EXPECT_EQ(canvasBytes(), canvasBefore);
        EXPECT_EQ(storeBytes(), storeBefore);
        EXPECT_TRUE(dirty().empty());
        // A skipped record is still taken from the stream; otherwise the next read would start at
        // the wrong record.
        EXPECT_EQ(m_stream.remaining(), 0u);

        send(subType, {bad, {3, 0, 0, 8, 8}});
        // One check serves both directions: a hit copies slot 3 to the canvas and an add copies
        // the canvas to slot 3, so in either case the two agree afterwards.
        EXPECT_TRUE(canvasHolds(cache().GetSlot(3), 0, 0, 8, 8));
        EXPECT_EQ(m_stream.remaining(), 0u);
    }
}

// Most cases lie one step over a limit: slot 4 of slots 0 to 3, a side of 65, x = 249 with width 8
// ending at 257, y = 185 ending at 193. The others use the largest values a field can hold, where
// sums in 16 bits would wrap.
INSTANTIATE_TEST_SUITE_P(
    Records, HostileTileRecord,
    testing::Values(HostileCase{"SlotEqualToTheCount", {kSlots, 0, 0, 8, 8}},
                    HostileCase{"LargestSlot", {0xFFFFFFFF, 0, 0, 8, 8}},
                    HostileCase{"WiderThanATile", {0, 0, 0, kSide + 1, 8}},
                    HostileCase{"TallerThanATile", {0, 0, 0, 8, kSide + 1}},
                    HostileCase{"LargestArea", {0, 0, 0, 0xFFFF, 0xFFFF}},
                    HostileCase{"PastTheRightEdge", {0, kWidth - 7, 0, 8, 8}},
                    HostileCase{"PastTheBottomEdge", {0, 0, kHeight - 7, 8, 8}},
                    HostileCase{"FarOutside", {0, 0xFFFF, 0xFFFF, 8, 8}}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST_F(TileMessages, SlotRowsNarrowerThanCanvasRowsBoundTheArea) {
    // A record restored at one byte per pixel: 64-byte slot rows on a 4-byte canvas.
    const Bytes record = sender::makeTileCacheState(kSlots, 1, Bytes(kSlots * kSide * kSide, 0x11));
    // The return value is the number of bytes taken, here the whole record.
    ASSERT_EQ(m_decoder->SetCacheState(record.data(), std::int32_t(record.size())), std::int32_t(record.size()));
    paintPattern();
    const Bytes canvasBefore = canvasBytes();

    // A slot row has 64 bytes, which is 16 canvas pixels. 17 pixels need 68 bytes and 64 need 256,
    // so both are skipped although they are within the tile side. The last slot is used because
    // reading too far there would leave the store.
    send(CACHE_HIT, {{kSlots - 1, 0, 0, 17, 64}, {kSlots - 1, 0, 0, 64, 1}});
    EXPECT_EQ(canvasBytes(), canvasBefore);
    send(CACHE_HIT, {{kSlots - 1, 0, 0, 16, 64}});
    // Only one row is compared, as canvasHolds() steps through the slot by 256 bytes and these
    // rows are 64 apart.
    EXPECT_TRUE(canvasHolds(cache().GetSlot(kSlots - 1), 0, 0, 16, 1));
}

TEST_F(TileMessages, WithoutTileCacheEveryRecordIsReadAndSkipped) {
    // An empty state leaves the decoder without a tile cache.
    ASSERT_EQ(m_decoder->SetCacheState(nullptr, 0), 0);
    paintPattern();
    const Bytes canvasBefore = canvasBytes();
    // Dumps are written to the current directory, so a temporary one shows whether a file was
    // made.
    pxtest::TempCurrentDirectory directory;
    for (std::uint8_t subType : {std::uint8_t(CACHE_HIT), std::uint8_t(CACHE_ADD), sender::CACHE_DUMP}) {
        send(subType, {{0, 0, 0, 8, 8}, {1, 8, 8, 8, 8}});
        EXPECT_EQ(m_stream.remaining(), 0u);
        EXPECT_EQ(canvasBytes(), canvasBefore);
    }
    EXPECT_TRUE(dirty().empty());
    EXPECT_TRUE(directory.files().empty());
}

#ifndef _WIN32  // Windows cannot remove the current directory
// With the current directory gone the dump file cannot be made: the line says
// so, and every record is still read and counted down.
TEST_F(TileMessages, DumpThatCannotBeCreatedStillReadsItsRecords) {
    pxtest::TempCurrentDirectory directory;
    // Removed while it is still the current directory, so a file can no longer be created by a
    // relative name.
    ASSERT_TRUE(std::filesystem::remove(directory.path()));
    pxtest::LogCapture log;

    send(sender::CACHE_DUMP, {{0, 0, 0, 8, 8}, {1, 8, 8, 8, 8}});
    EXPECT_EQ(m_stream.remaining(), 0u);
    const std::vector<std::string> errors = log.messages('E');
    ASSERT_EQ(errors.size(), 1u);
    // Only the start and the end are compared; the part of the file name in parentheses is left
    // open.
    EXPECT_TRUE(errors[0].starts_with("fopen(srn.32bpp-cnt.2(")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(").cache) - E.2")) << errors[0];
    // The leading number is how many records are still to come, so two records give 1 and then 0.
    EXPECT_EQ(log.messages('D'), (std::vector<std::string>{"dump cache: count.2", "     1, crc.00000000 - 0,0(8x8) ",
                                                          "     0, crc.00000001 - 8,8(8x8) "}));
}
#endif

TEST_F(TileMessages, FailedReadEndsTheMessageAfterTheRecordsBefore) {
    fillSlot(0, 7);
    const sender::TileMessage message = sender::makeTileCacheMessage(CACHE_HIT, {{0, 0, 0, 8, 8}, {0, 8, 0, 8, 8}});
    m_stream.append(message.payload);
    // Offset 12 is the end of the first record, so the second cannot be read.
    m_stream.failAt(12);
    pxtest::LogCapture log;

    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder->Decode(&message.header); }), PIXORA_E_READ_FAILED);
    EXPECT_TRUE(canvasHolds(cache().GetSlot(0), 0, 0, 8, 8));
    // The mark of the first record is set even though the message ends in a raise, so the drawn
    // pixels will still reach the window.
    expectRects(dirty(), {{0, 0, 8, 8}});
    const std::vector<std::string> errors = log.messages('E');
    ASSERT_FALSE(errors.empty());
    const std::string& last = errors.back();
    EXPECT_EQ(last.rfind("Read(", 0), 0u) << last;
    // The suffix is 13 characters long; the 12 in it is the size of one record, the amount asked
    // for.
    EXPECT_EQ(last.substr(last.size() - 13), ", 12) failed.") << last;
    EXPECT_EQ(log.lines().back().location.rfind("Decoder.h:", 0), 0u);
}

// The temporary directory is current from construction on, before any message is sent, so a test's
// dump lands there and is the only file in it.
class TileDump : public TileMessages {
protected:
    Bytes dumpFile(int count) {
        const std::vector<std::string> files = m_directory.files();
        EXPECT_EQ(files.size(), 1u);
        // EXPECT does not return, so this guards the access to files[0] below.
        if (files.size() != 1) return {};
        EXPECT_EQ(files[0].rfind("srn.32bpp-cnt." + std::to_string(count) + "(", 0), 0u) << files[0];
        // Binary mode, since a text mode could translate bytes that look like line ends.
        std::ifstream in(m_directory.path() / files[0], std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static Bytes header(int count) {
        // The text field is 80 bytes and zero-filled behind the string. Seven little-endian 32-bit
        // numbers follow, which makes 108 bytes: canvas size, tile size, bits per pixel, bytes per
        // tile (64 x 256 = 16384) and the count.
        char text[80] = {};
        std::snprintf(text, sizeof text, "srn.%dx%d, bpp.32, cnt.%d", kWidth, kHeight, count);
        Bytes bytes(text, text + 80);
        for (std::int32_t f : {kWidth, kHeight, kSide, kSide, 32, kSide * kRowBytes, count}) {
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(f) >> (8 * i)));
        }
        return bytes;
    }

    // What an entry holds: the crc, then the area's rows at slot row distance, zero elsewhere.
    Bytes entry(const Bytes& painted, const TileRecord& r, bool onCanvas) {
        Bytes bytes{std::uint8_t(r.crc), std::uint8_t(r.crc >> 8), std::uint8_t(r.crc >> 16),
                    std::uint8_t(r.crc >> 24)};
        // Starts as zeros at full tile size, so each entry has 4 + 16384 bytes however small its
        // area, and one outside the canvas keeps only its crc.
        Bytes bits(std::size_t(kSide) * kRowBytes, 0);
        for (int row = 0; onCanvas && row < r.h; ++row) {
            const std::int32_t stride = canvas().layout().stride;
            std::memcpy(bits.data() + row * kRowBytes, painted.data() + (r.y + row) * stride + r.x * 4,
                        std::size_t(r.w) * 4);
        }
        bytes.insert(bytes.end(), bits.begin(), bits.end());
        return bytes;
    }

    pxtest::TempCurrentDirectory m_directory;
};

TEST_F(TileDump, CountZeroWritesTheHeaderAlone) {
    pxtest::LogCapture log;
    send(sender::CACHE_DUMP, {});
    // The file is made even without records and then holds just the 108 header bytes.
    EXPECT_EQ(dumpFile(0), header(0));
    EXPECT_EQ(log.messages('D'), std::vector<std::string>{"dump cache: count.0"});
}

TEST_F(TileDump, EntriesHoldTheAreasAndTheLinesCountDown) {
    paintPattern();
    fillSlot(1, 0x77);
    const Bytes painted = canvasBytes();
    const Bytes storeBefore = storeBytes();
    // The first crc is far above the slot count and is still dumped, as a dump does not use it to
    // select a slot. The second area ends exactly at 250 + 6 = 256, while the third reaches 257
    // and so leaves the canvas.
    const Records records = {{0xDEADBEEF, 3, 5, 64, 64}, {1, 250, 0, 6, 2}, {7, 250, 0, 7, 2}};
    pxtest::LogCapture log;

    // Sent as a literal, which pins the dump's value on the wire.
    send('?', records);
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (line.level == 'D') {
            lines.push_back(line.message);
            EXPECT_EQ(line.location.rfind("DecorderThread.cpp:", 0), 0u) << line.text;
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"dump cache: count.3", "     2, crc.deadbeef - 3,5(64x64) ",
                                               "     1, crc.00000001 - 250,0(6x2) ",
                                               "     0, crc.00000007 - 250,0(7x2) "}));
    Bytes expected = header(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The third record still gets an entry, with zero pixels, so the entries agree with the
        // count in the header.
        const Bytes e = entry(painted, records[i], i != 2);  // the last leaves the canvas
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(dumpFile(3), expected);
    // A dump reads the canvas and writes the file; the store, the canvas and the dirty region must
    // all be as before.
    EXPECT_EQ(storeBytes(), storeBefore);
    EXPECT_EQ(canvasBytes(), painted);
    EXPECT_TRUE(dirty().empty());
}

TEST_F(TileDump, FailedReadLeavesTheEntriesBefore) {
    paintPattern();
    const Bytes painted = canvasBytes();
    const sender::TileMessage message =
        sender::makeTileCacheMessage(sender::CACHE_DUMP, {{5, 0, 0, 2, 2}, {6, 0, 0, 2, 2}});
    m_stream.append(message.payload);
    m_stream.failAt(12);

    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder->Decode(&message.header); }), PIXORA_E_READ_FAILED);
    // The header carries the announced count of 2, although only one entry follows, and that entry
    // is complete in the file despite the raise.
    Bytes expected = header(2);
    const Bytes e = entry(painted, {5, 0, 0, 2, 2}, true);
    expected.insert(expected.end(), e.begin(), e.end());
    EXPECT_EQ(dumpFile(2), expected);
}

}  // namespace
