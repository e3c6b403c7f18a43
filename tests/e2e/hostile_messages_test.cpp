// Hand-made hostile messages through the exported API, one row each: the row
// states the code the message raises (0: it is skipped or refused without
// one), and after a sync message the screen decoder must decode a valid
// message exactly as a fresh one does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "byte_stream.h"
#include "decoder_options.h"
#include "noise_bytes.h"
#include "raised_code.h"
#include "sender/copy_rect_message.h"
#include "sender/deflate_chunker.h"
#include "sender/flz2_message.h"
#include "sender/little_endian.h"
#include "sender/plain_frame_message.h"
#include "sender/snapshot_records.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/tile_cache_message.h"
#include "sender/zip_message.h"
#include "temp_current_directory.h"
#include "update_bytes.h"
#include "viewer_session.h"
#include "whole_canvas_messages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pxtest::ByteStream;
using pxtest::UpdateBytes;

constexpr std::uint32_t NO_CODE = 0;  // skipped, or refused by its result

struct Screen {
    char encoding;
    int viewBpp;
    int width = 32;
    int height = 16;
    int cacheSlots = 0;
};

struct HostileRow {
    const char* name;
    Screen screen;
    std::uint32_t expected;
    std::function<void(IDecoder&, ByteStream&)> send;
};

std::string rowName(const testing::TestParamInfo<HostileRow>& info) { return info.param.name; }

Bytes le16(std::initializer_list<std::int64_t> values) { return sender::littleEndianFields(2, values); }
Bytes le32(std::initializer_list<std::int64_t> values) { return sender::littleEndianFields(4, values); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void update(IDecoder& decoder, ByteStream& stream, UpdateMessage header, const Bytes& payload) {
    stream.append(payload);
    decoder.Decode(&header);
}

UpdateMessage header(std::uint16_t count, std::uint8_t param = 0) { return UpdateMessage{{0, param, count}}; }

// An 'R' message of one rectangle followed by the given chunks.
void flz2(IDecoder& decoder, ByteStream& stream, RectHeader rect, const Bytes& chunks) {
    update(decoder, stream, header(1), le16({rect.left, rect.top, rect.right, rect.bottom}) + chunks);
}

// The FLZ2 hash of three output bytes.
unsigned flzHashOf(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const std::uint32_t v = a | std::uint32_t(b) << 8 | std::uint32_t(c) << 16;
    return (v ^ (v >> 12)) & 0xFFF;
}

Bytes storedChunk(std::size_t bytes) { return le32({std::int64_t(0x80000000u | bytes)}) + Bytes(bytes, 0x5A); }

Bytes compressedChunk(const Bytes& block) { return le32({std::int64_t(block.size())}) + block; }

// A 'Z' message whose inflated bytes are given, cut by the sender's chunker.
void zipInflated(IDecoder& decoder, ByteStream& stream, std::uint16_t count, const Bytes& inflated) {
    sender::ZipMessageBuilder builder(2);
    const sender::ZipMessage message = builder.buildInflated(count, inflated);
    update(decoder, stream, message.header, message.payload);
}

// A 'Z' message of raw chunk bytes.
void zipChunks(IDecoder& decoder, ByteStream& stream, const Bytes& chunks) {
    update(decoder, stream, header(1), chunks);
}

std::vector<std::uint8_t> jpegTables() { return sender::TightEncoder(90).Tables(); }

Bytes jpegImage(int width, int height, bool withTables = false) {
    const Bytes pixels = pxtest::noiseBytes(7, std::size_t(width) * height * 3);
    return sender::TightEncoder(90).Image(pixels.data(), width, height, width * 3, 3, withTables);
}

// A progressive JPEG with its own tables, which the sender never makes.
Bytes progressiveJpeg(int width, int height) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr error{};
    jpeg.err = jpeg_std_error(&error);
    jpeg_create_compress(&jpeg);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = JDIMENSION(width);
    jpeg.image_height = JDIMENSION(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, TRUE);
    const Bytes row = pxtest::noiseBytes(3, std::size_t(width) * 3);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row.data())};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    Bytes image(out, out + size);
    jpeg_destroy_compress(&jpeg);
    std::free(out);
    return image;
}

void tightTables(IDecoder& decoder, ByteStream& stream) {
    const sender::TightMessage block = sender::makeTightTableBlock(jpegTables());
    update(decoder, stream, block.header, block.payload);
}

void tightImage(IDecoder& decoder, ByteStream& stream, RectHeader rect, const Bytes& image) {
    const sender::TightMessage message = sender::makeTightRectangles({{rect, image}});
    update(decoder, stream, message.header, message.payload);
}

void copyRects(IDecoder& decoder, ByteStream& stream, std::uint16_t count, const Bytes& payload) {
    stream.append(payload);
    const CopyRectMessage message{{0, 0, count}};
    decoder.Decode(&message);
}

void tiles(IDecoder& decoder, ByteStream& stream, std::uint8_t subType, const std::vector<TileRecord>& records) {
    const sender::TileMessage message = sender::makeTileCacheMessage(subType, records);
    stream.append(message.payload);
    decoder.Decode(&message.header);
}

void control(IDecoder& decoder, std::uint8_t type, std::uint16_t count, const Bytes& body) {
    Bytes record = Bytes{type, 0, std::uint8_t(count), std::uint8_t(count >> 8)} + body;
    record.resize(std::max<std::size_t>(record.size(), 28));
    decoder.Decode(reinterpret_cast<const ControlMessage*>(record.data()));
}

// Every prefix of a record, each in a buffer of exactly its size, refused.
template <class Restore>
void everyTruncation(const Bytes& record, Restore restore) {
    for (std::size_t size = 1; size < record.size(); ++size) {
        const Bytes prefix(record.begin(), record.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(restore(prefix), -1) << "truncated at " << size;
    }
}

Bytes tileCacheRecord(int slots, int bytesPerPixel) {
    return sender::makeTileCacheState(slots, bytesPerPixel, pxtest::noiseBytes(5, std::size_t(slots) * 64 * 64 * bytesPerPixel));
}

Bytes cursorRecord() {
    sender::CursorShape shape;
    shape.slot = 1;
    shape.width = 16;
    shape.height = 32;
    shape.data = pxtest::noiseBytes(9, 16 / 8 * 32);
    return sender::makeCursorState(20, 1, 2, {shape});
}

// The valid messages that follow the sync: the whole canvas in the row's encoding.
std::vector<UpdateBytes> validMessages(const Screen& s) {
    return pxtest::wholeCanvasMessages(s.encoding, s.width, s.height, s.viewBpp);
}

DecoderOptions optionsOf(const Screen& s, ByteStream* stream) {
    DecoderOptions options = pxtest::screenOptions(s.encoding, s.width, s.height, s.viewBpp, 32, stream);
    return s.cacheSlots > 0 ? pxtest::withTileCache(options, s.cacheSlots) : options;
}

void sendValid(IDecoder& decoder, ByteStream& stream, const Screen& s) {
    for (const UpdateBytes& message : validMessages(s)) update(decoder, stream, message.header, message.payload);
}

Bytes decodedByAFreshDecoder(const Screen& s) {
    ByteStream stream;
    pxtest::ViewerSession session(optionsOf(s, &stream));
    sendValid(*session.decoder(), stream, s);
    return session.canvasBytes();
}

class HostileMessage : public testing::TestWithParam<HostileRow> {};

TEST_P(HostileMessage, RaisesItsCodeAndDecodesAfterSync) {
    const HostileRow& row = GetParam();
    const Bytes expected = decodedByAFreshDecoder(row.screen);

    ByteStream stream;
    pxtest::ViewerSession session(optionsOf(row.screen, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(pxtest::raisedCode([&] { row.send(*decoder, stream); }), row.expected);

    stream.skipRest();
    const ControlMessage sync{{MSG_SYNC, 0, 0}};
    EXPECT_EQ(decoder->Decode(&sync), 0);
    EXPECT_EQ(pxtest::raisedCode([&] { sendValid(*decoder, stream, row.screen); }), NO_CODE);
    EXPECT_EQ(session.canvasBytes(), expected);
    session.pump();
}

const Screen kFlz2{'R', 32};
const Screen kZip{'Z', 16};
const Screen kTight{'T', 24};
const Screen kPlain{'X', 32};

std::vector<HostileRow> rectangleRows() {
    return {
        {"RectRightBelowLeft", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {10, 0, 5, 4}, storedChunk(20)); }},
        {"RectBeyondTheCanvasByOne", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {0, 0, 33, 1}, storedChunk(33 * 4)); }},
        {"RectFarBeyondTheCanvas", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {30000, 30000, 30004, 30001}, storedChunk(16)); }},
        {"RectWrappingIn16Bits", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {-32768, 0, 32767, 1}, storedChunk(64)); }},
        {"ZipRectBeyondTheCanvasByOne", kZip, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { zipInflated(d, s, 1, le16({0, 0, 32, 17}) + Bytes(32 * 17 * 2, 1)); }},
        {"TightRectWrappingIn16Bits", kTight, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { tightImage(d, s, {32760, 0, -32760, 8}, jpegImage(8, 8, true)); }},
    };
}

std::vector<HostileRow> plainFrameRows() {
    constexpr std::int32_t frame = 32 * 16 * 4;
    const auto send = [](std::int32_t length) {
        return [length](IDecoder& d, ByteStream& s) {
            update(d, s, sender::plainFrameHeader(length), Bytes(frame + 1, 0x33));
        };
    };
    return {
        {"PlainLengthNegative", kPlain, PIXORA_E_INVALID_DATA, send(-1)},
        // A frame may stop short of the canvas's last pixels.
        {"PlainLengthOneShort", kPlain, NO_CODE, send(frame - 1)},
        {"PlainLengthOneLong", kPlain, PIXORA_E_INVALID_DATA, send(frame + 1)},
        {"PlainLengthHuge", kPlain, PIXORA_E_INVALID_DATA, send(0x7FFFFF)},
    };
}

std::vector<HostileRow> flz2Rows() {
    // Literals A to H (one row of two pixels), then a match on "ABC".
    const Bytes literals = le32({0}) + Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    const unsigned abc = flzHashOf('A', 'B', 'C');
    const Bytes matchOnAbc = le32({1}) + le16({int(abc << 4 | 6)});
    // Three literals, then long matches on them: far more than a chunk's output.
    const Bytes longMatch = le16({int(flzHashOf(7, 8, 9) << 4)}) + Bytes{255};
    Bytes big = le32({std::int64_t(0xFFFFFFF8u)}) + Bytes{7, 8, 9};
    for (int i = 0; i < 29; ++i) big += longMatch;
    for (int group = 0; group < 12; ++group) {
        big += le32({std::int64_t(0xFFFFFFFFu)});
        for (int i = 0; i < 32; ++i) big += longMatch;
    }
    return {
        {"Flz2MatchOnAnEmptyEntry", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {0, 0, 2, 1}, compressedChunk(le32({1}) + le16({0x0011}))); }},
        {"Flz2MatchOnAnEntryOfAnEarlierBlock", kFlz2, PIXORA_E_INVALID_DATA,
         [=](IDecoder& d, ByteStream& s) {
             flz2(d, s, {0, 0, 2, 2}, compressedChunk(literals) + compressedChunk(matchOnAbc));
         }},
        {"Flz2OutputOverflow", kFlz2, PIXORA_E_INVALID_DATA,
         [=](IDecoder& d, ByteStream& s) { flz2(d, s, {0, 0, 32, 16}, compressedChunk(big)); }},
        {"Flz2CompressedLengthPastItsBuffer", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {0, 0, 32, 16}, le32({65936}) + Bytes(65936, 0)); }},
        {"Flz2StoredLengthPastItsBuffer", kFlz2, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { flz2(d, s, {0, 0, 32, 16}, storedChunk(65542)); }},
    };
}

std::vector<HostileRow> zipRows() {
    const Bytes rect = le16({0, 0, 4, 4});
    const auto deflated = [](const Bytes& inflated) {
        sender::DeflateChunker chunker;
        return chunker.deflateMessage(inflated);
    };
    return {
        {"ZipChunkLength0", kZip, PIXORA_E_INFLATE_FAILED,
         [](IDecoder& d, ByteStream& s) { zipChunks(d, s, le16({0})); }},
        {"ZipChunkLength2053", kZip, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { zipChunks(d, s, le16({2053}) + Bytes(2053, 0)); }},
        {"ZipChunkLength0xFFFF", kZip, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { zipChunks(d, s, le16({0xFFFF}) + Bytes(0xFFFF, 0)); }},
        {"ZipInvalidDeflateData", kZip, PIXORA_E_INFLATE_FAILED,
         [](IDecoder& d, ByteStream& s) { zipChunks(d, s, le16({16}) + Bytes(16, 0xFF)); }},
        {"ZipDeflateDataEndsEarly", kZip, PIXORA_E_READ_FAILED,
         [=](IDecoder& d, ByteStream& s) {
             const Bytes data = deflated(rect + Bytes(4 * 4 * 2, 7));
             zipChunks(d, s, le16({int(data.size())}) + Bytes(data.begin(), data.begin() + data.size() / 2));
         }},
        {"ZipInflatedBytesEndEarly", kZip, PIXORA_E_READ_FAILED,
         [=](IDecoder& d, ByteStream& s) { zipInflated(d, s, 1, rect + Bytes(4 * 4 * 2 - 6, 7)); }},
        // A run far longer than the strip ends in the next rectangle.
        {"ZipRunOverflowsAStrip", kZip, NO_CODE,
         [](IDecoder& d, ByteStream& s) {
             zipInflated(d, s, 2, le16({0, 0, 2, 2, 0xFFFF, 4 + 32 * 15, 0x1234, 0, 1, 32, 16}));
         }},
        // The run's rest belongs to the old stream: the sync drops it.
        {"ZipRunPendingAtTheFailure", kZip, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) {
             zipInflated(d, s, 2, le16({0, 0, 2, 2, 0xFFFF, 0xFFFF, 0x1234, 5, 0, 5, 4}));
         }},
        {"ZipWidth0", kZip, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { zipInflated(d, s, 1, le16({5, 0, 5, 4}) + Bytes(16, 1)); }},
        {"ZipWidth16385", Screen{'Z', 8, 16400, 2}, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) {
             sender::ZipMessageBuilder builder(1);
             const sender::ZipMessage m = builder.buildInflated(1, le16({0, 0, 16385, 1}) + Bytes(16385, 1));
             update(d, s, m.header, m.payload);
         }},
    };
}

std::vector<HostileRow> tightRows() {
    // Images whose size or form is not their rectangle's are skipped: the
    // rectangle keeps whatever it holds.
    return {
        {"TightImageLargerThanItsRect", kTight, NO_CODE,
         [](IDecoder& d, ByteStream& s) { tightTables(d, s); tightImage(d, s, {0, 0, 8, 8}, jpegImage(16, 16)); }},
        {"TightImageSmallerThanItsRect", kTight, NO_CODE,
         [](IDecoder& d, ByteStream& s) { tightTables(d, s); tightImage(d, s, {0, 0, 16, 16}, jpegImage(8, 8)); }},
        {"TightImageTruncated", kTight, NO_CODE,
         [](IDecoder& d, ByteStream& s) {
             tightTables(d, s);
             const Bytes image = jpegImage(16, 16);
             tightImage(d, s, {0, 0, 16, 16}, Bytes(image.begin(), image.begin() + image.size() / 2));
         }},
        {"TightImageWithUnknownTables", kTight, NO_CODE,
         [](IDecoder& d, ByteStream& s) { tightImage(d, s, {0, 0, 16, 16}, jpegImage(16, 16)); }},
        {"TightProgressiveImage", kTight, NO_CODE,
         [](IDecoder& d, ByteStream& s) { tightImage(d, s, {0, 0, 16, 8}, progressiveJpeg(16, 8)); }},
        {"TightHugeDeclaredLength", kTight, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) {
             update(d, s, header(1), le16({0, 0, 16, 16}) + le32({0x7FFFFFF0}) + Bytes(12, 0));
         }},
    };
}

std::vector<HostileRow> otherMessageRows() {
    const Screen cached{'X', 32, 32, 16, 4};
    return {
        {"CopySourcesOutsideTheCanvas", kPlain, PIXORA_E_INVALID_DATA,
         [](IDecoder& d, ByteStream& s) { copyRects(d, s, 1, le16({100, 0, 0, 0, 4, 4})); }},
        {"CopyCountLargerThanThePayload", kPlain, PIXORA_E_READ_FAILED,
         [](IDecoder& d, ByteStream& s) { copyRects(d, s, 10, le16({1, 0, 1, 0, 2, 1, 2, 0, 3, 1})); }},
        {"Copy65535Rectangles", kPlain, NO_CODE,
         [](IDecoder& d, ByteStream& s) {
             Bytes payload = le16({1, -1});
             for (int i = 0; i < 65535; ++i) payload += le16({1 + i % 30, i % 14, 2 + i % 30, 1 + i % 14});
             copyRects(d, s, 65535, payload);
         }},
        {"TileRecordsOutOfRangeAreSkipped", cached, NO_CODE,
         [](IDecoder& d, ByteStream& s) {
             const std::vector<TileRecord> records = {
                 {4, 0, 0, 8, 8}, {0xFFFFFFFF, 0, 0, 8, 8}, {1, 30, 0, 8, 8}, {1, 0, 0, 65, 1}, {1, 0xFFFF, 0xFFFF, 2, 2}};
             tiles(d, s, CACHE_ADD, records);
             tiles(d, s, CACHE_HIT, records);
         }},
        // 65,535 records of 16 KB tiles would make a dump file of a gigabyte.
        {"TileDumpOfAGigabyteIsNotWritten", cached, NO_CODE,
         [](IDecoder& d, ByteStream& s) {
             const pxtest::TempCurrentDirectory directory;
             tiles(d, s, 'D', std::vector<TileRecord>(65535, TileRecord{1, 0, 0, 8, 8}));
             EXPECT_TRUE(directory.files().empty());
         }},
        {"PaletteOf257Entries", Screen{'X', 8}, NO_CODE,
         [](IDecoder& d, ByteStream&) { control(d, MSG_PALETTE, 257, pxtest::noiseBytes(2, 257 * 4)); }},
        // One-pixel rectangles that merge with none: 256 bands of 256.
        {"Clip65535RectanglesFarBeyondTheCanvas", kPlain, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             Bytes rects;
             for (int i = 0; i < 65535; ++i) {
                 const int x = 1000 + i % 256 * 2;
                 const int y = 1000 + i / 256 * 2;
                 rects += le16({x, y, x + 1, y + 1});
             }
             control(d, MSG_CLIP, 65535, rects);
         }},
    };
}

std::vector<HostileRow> snapshotRows() {
    const Screen cached{'Z', 16, 32, 16, 4};
    return {
        {"CacheRecordTruncatedAtEveryOffset", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             everyTruncation(tileCacheRecord(2, 2), [&](const Bytes& b) { return d.SetCacheState(b.data(), std::int32_t(b.size())); });
         }},
        {"CacheRecordWithAHugeCount", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             const Bytes record = sender::makeTileCacheState(0x7FFFFFFF, 2, Bytes(64, 1));
             EXPECT_EQ(d.SetCacheState(record.data(), std::int32_t(record.size())), -1);
         }},
        {"CursorRecordTruncatedAtEveryOffset", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             everyTruncation(cursorRecord(), [&](const Bytes& b) { return d.SetCursorState(b.data(), std::int32_t(b.size()), nullptr); });
         }},
        {"CursorRecordWithAHugeCapacity", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             const Bytes record = sender::makeCursorState(0x7FFFFFFF, 1, 0, {});
             EXPECT_EQ(d.SetCursorState(record.data(), std::int32_t(record.size()), nullptr), -1);
         }},
        {"CursorRecordWithAHugeShapeCount", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             Bytes record = sender::makeCursorState(20, 1, 0, {});
             record[12] = record[13] = record[14] = 0xFF;  // the shape count
             record[15] = 0x7F;
             EXPECT_EQ(d.SetCursorState(record.data(), std::int32_t(record.size()), nullptr), -1);
         }},
        {"StreamStateDamaged", cached, NO_CODE,
         [](IDecoder& d, ByteStream&) {
             const std::int32_t size = d.GetStreamStateSize();
             ASSERT_GT(size, 0);
             Bytes state(std::size_t(size), 0);
             ASSERT_GE(d.SaveStreamState(state.data()), 0);
             for (std::size_t at = 0; at < 16 && at < state.size(); ++at) {
                 Bytes damaged = state;
                 damaged[at] ^= 0xA5;
                 EXPECT_LT(d.LoadStreamState(damaged.data()), 0) << "damaged at " << at;
             }
         }},
    };
}

std::vector<HostileRow> allRows() {
    std::vector<HostileRow> rows;
    for (auto part : {rectangleRows, plainFrameRows, flz2Rows, zipRows, tightRows, otherMessageRows, snapshotRows}) {
        for (HostileRow& row : part()) rows.push_back(std::move(row));
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileMessage, testing::ValuesIn(allRows()), rowName);

}  // namespace
