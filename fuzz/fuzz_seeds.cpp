// Writes the seed corpora of the fuzz targets: valid sessions from the
// sender's encoders, and the inputs that reach the limits small inputs miss
// (bodies beyond 64 KB, a canvas at the 16-bit limit, a Zip message that
// overfills the 128 KB inflate buffer and ends on a flush marker, tens of
// thousands of rectangles). Usage: fuzz_seeds DIRECTORY; one folder per
// target is made in it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_setup.h"
#include "screen_keeper.h"
#include "sender/copy_rect_message.h"
#include "sender/deflate_chunker.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/little_endian.h"
#include "sender/plain_frame_message.h"
#include "sender/snapshot_records.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/tile_cache_message.h"
#include "sender/zip_message.h"

namespace {

using pxfuzz::InputWriter;
using pxfuzz::Record;
using pxfuzz::ScreenChoice;
using Bytes = std::vector<std::uint8_t>;

// Message kinds of the targets (see their play functions).
constexpr std::uint8_t kUpdate = 0;
constexpr std::uint8_t kSync = 15;
enum SessionKind : std::uint8_t {
    S_UPDATE = 0, S_COPY = 4, S_TILES = 6, S_TILES_ANY = 7, S_PALETTE = 8, S_CLIP = 9,
    S_SYNC = 10, S_3D = 11, S_ROTATE = 12, S_CONTROL = 13, S_PAINT = 14, S_PAINT_TO = 15,
    S_STRETCH = 16, S_ORIGIN = 17, S_INVALIDATE = 18, S_OPTIONS = 19, S_COPY_FROM_DC = 20,
    S_QUERIES = 21, S_SNAPSHOTS = 22, S_RESERVED = 23,
};
enum SnapshotKind : std::uint8_t {
    P_CACHE = 0, P_CURSORS = 1, P_STREAM = 2, P_UPDATE = 3, P_TILES = 4, P_SYNC = 5, P_PAINT = 6,
    P_ROUND_TRIP = 7,
};

std::string g_root;

void save(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = g_root + "/" + target;
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

ScreenChoice screen(int viewBpp, int width, int height, int cacheSlots = 0, int rotation = 0) {
    ScreenChoice c;
    c.viewBpp = viewBpp;
    c.width = width;
    c.height = height;
    c.cacheSlots = cacheSlots;
    c.rotation = rotation;
    return c;
}

InputWriter start(const ScreenChoice& c) {
    InputWriter w;
    pxfuzz::writeScreenChoice(c, w);
    return w;
}

Record recordOf(const MessageHeader& h) { return Record{h.type, h.param, h.count}; }

Bytes pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + seed * 13 + (i >> 5) * 3);
    return bytes;
}

Bytes le16s(std::initializer_list<std::int64_t> values) { return sender::littleEndianFields(2, values); }
Bytes le32s(std::initializer_list<std::int64_t> values) { return sender::littleEndianFields(4, values); }

std::size_t strideOf(int width, int bpp) { return std::size_t((width * (bpp == 15 ? 16 : bpp) + 31) / 32 * 4); }

void plainSeeds() {
    {
        InputWriter w = start(screen(32, 16, 8));
        const sender::PlainFrame frame = sender::makePlainFrame(pattern(16 * 4 * 8, 1));
        w.message(kUpdate, recordOf(frame.header), frame.payload);
        w.message(kSync, {}, {});
        const sender::PlainFrame next = sender::makePlainFrame(pattern(16 * 4 * 8, 2));
        w.message(kUpdate, recordOf(next.header), next.payload);
        save("fuzz_plain", "frames-32bpp", w.bytes());
    }
    {
        // A canvas at the 16-bit limit: the frame is 128 KB from a 16-byte body.
        InputWriter w = start(screen(8, 32767, 4));
        const std::int32_t length = std::int32_t(strideOf(32767, 8) * 4);
        w.message(kUpdate, recordOf(sender::plainFrameHeader(length)), pattern(16, 3), 16,
                  std::uint16_t((length - 16) / 16));
        save("fuzz_plain", "frame-32767-wide", w.bytes());
    }
    {
        InputWriter w = start(screen(32, 4, 32767));
        const std::int32_t length = 4 * 4 * 32767;
        w.message(kUpdate, recordOf(sender::plainFrameHeader(length)), pattern(16, 4), 16,
                  std::uint16_t((length - 16) / 16));
        save("fuzz_plain", "frame-32767-tall", w.bytes());
    }
    const std::int32_t length = 16 * 2 * 8;
    for (const auto& [name, declared] : std::vector<std::pair<const char*, std::int32_t>>{
             {"length-negative", -1}, {"length-short", length - 1}, {"length-long", length + 1},
             {"length-huge", 0x7FFFFF}}) {
        InputWriter w = start(screen(16, 16, 8));
        w.message(kUpdate, recordOf(sender::plainFrameHeader(declared)), pattern(length + 1, 5));
        save("fuzz_plain", name, w.bytes());
    }
}

sender::Flz2Message flz2Screen(int width, int height, int bytesPerPixel, sender::Flz2Chunking chunking,
                               unsigned seed) {
    sender::Flz2MessageBuilder builder;
    const RectHeader rect{0, 0, std::int16_t(width), std::int16_t(height)};
    builder.addRectangle(rect, bytesPerPixel, sender::desktopLikeScreen(width, height, bytesPerPixel, seed),
                         chunking);
    return builder.message();
}

void flz2Seeds() {
    for (const int bpp : {8, 16, 24, 32}) {
        InputWriter w = start(screen(bpp, 64, 32));
        for (const auto chunking : {sender::Flz2Chunking::Compressed, sender::Flz2Chunking::Stored,
                                    sender::Flz2Chunking::Smaller}) {
            const sender::Flz2Message m = flz2Screen(64, 32, bpp / 8, chunking, unsigned(bpp));
            w.message(kUpdate, recordOf(m.header), m.payload);
        }
        w.message(kSync, {}, {});
        save("fuzz_flz2", "screens-" + std::to_string(bpp) + "bpp", w.bytes());
    }
    {
        // 60,000 empty rectangles in one message.
        InputWriter w = start(screen(32, 64, 32));
        const Bytes rect = le16s({3, 4, 9, 4});
        w.message(kUpdate, Record{0, 0, 60000}, rect, 8, 59999);
        save("fuzz_flz2", "rectangles-60000", w.bytes());
    }
    {
        InputWriter w = start(screen(8, 32767, 4));
        sender::Flz2MessageBuilder builder;
        builder.addRectangle(RectHeader{32000, 0, 32767, 4}, 1, pattern(767 * 4, 6),
                             sender::Flz2Chunking::Smaller);
        const sender::Flz2Message m = builder.message();
        w.message(kUpdate, recordOf(m.header), m.payload);
        save("fuzz_flz2", "edge-of-32767", w.bytes());
    }
}

// A deflate stream that ends on a 2048-byte chunk: flush markers in front
// (they inflate to nothing) make it a multiple of 2048, and the tail chunk
// after it is one more marker.
Bytes endingOnFullChunk(sender::DeflateChunker& chunker, const Bytes& inflated) {
    Bytes deflated = chunker.deflateMessage(inflated);
    const auto marker = sender::DeflateChunker::flushMarker();
    Bytes data;
    while ((data.size() + deflated.size()) % sender::ZIP_CHUNK_SIZE != 0) {
        data.insert(data.end(), marker.begin(), marker.end());
    }
    data.insert(data.end(), deflated.begin(), deflated.end());
    Bytes payload;
    for (std::size_t at = 0; at < data.size(); at += sender::ZIP_CHUNK_SIZE) {
        sender::appendChunk(std::span(data).subspan(at, sender::ZIP_CHUNK_SIZE), payload);
    }
    sender::appendChunk(marker, payload);
    return payload;
}

void zipSeeds() {
    for (const int bpp : {8, 16}) {
        InputWriter w = start(screen(bpp, 64, 32));
        sender::ZipMessageBuilder builder(bpp / 8);
        const int bytes = bpp / 8;
        const std::vector<std::vector<sender::ZipRect>> messages = {
            {{RectHeader{0, 0, 64, 32}, sender::desktopLikeScreen(64, 32, bytes, 1)}},
            {{RectHeader{8, 8, 40, 16}, Bytes(32 * 8 * bytes, 0x11)},
             {RectHeader{0, 20, 64, 32}, sender::desktopLikeScreen(64, 12, bytes, 2)}},
        };
        for (const sender::ZipMessage& m : builder.build(messages)) {
            w.message(kUpdate, recordOf(m.header), m.payload);
        }
        save("fuzz_zip", "screens-" + std::to_string(bpp) + "bpp", w.bytes());
    }
    {
        // More than the 128 KB inflate buffer in one message, whose data ends
        // on a full chunk: the tail chunk is read after the buffer was full.
        InputWriter w = start(screen(16, 256, 256));
        sender::DeflateChunker chunker;
        Bytes inflated = le16s({0, 0, 256, 256});
        for (int i = 0; i < 256 * 256; ++i) {
            const int sample = (i % 1021) * 61 % 65000;
            inflated.push_back(std::uint8_t(sample));
            inflated.push_back(std::uint8_t(sample >> 8));
        }
        w.message(kUpdate, Record{0, 0, 1}, endingOnFullChunk(chunker, inflated));
        save("fuzz_zip", "beyond-inflate-buffer", w.bytes());
    }
    {
        // 20,000 one-pixel rectangles.
        InputWriter w = start(screen(8, 128, 128));
        sender::ZipMessageBuilder builder(1);
        Bytes inflated;
        for (int i = 0; i < 20000; ++i) {
            const Bytes rect = le16s({5 + i % 2, 7, 6 + i % 2, 8});
            inflated.insert(inflated.end(), rect.begin(), rect.end());
            inflated.push_back(0x42);
        }
        const sender::ZipMessage m = builder.buildInflated(20000, inflated);
        w.message(kUpdate, recordOf(m.header), m.payload);
        save("fuzz_zip", "rectangles-20000", w.bytes());
    }
}

void tightSeeds() {
    sender::TightEncoder encoder(90);
    const Bytes tables = encoder.Tables();
    const Bytes pixels = sender::desktopLikeScreen(32, 16, 3, 7);
    const Bytes image = encoder.Image(pixels.data(), 32, 16, 32 * 3, 3);
    const Bytes small = encoder.Image(pixels.data(), 8, 8, 32 * 3, 3);
    const sender::TightMessage block = sender::makeTightTableBlock(tables);
    {
        InputWriter w = start(screen(24, 64, 32));
        w.message(kUpdate, recordOf(block.header), block.payload);
        const sender::TightMessage rects = sender::makeTightRectangles(
            {{RectHeader{0, 0, 32, 16}, image}, {RectHeader{32, 16, 64, 32}, image}});
        w.message(kUpdate, recordOf(rects.header), rects.payload);
        save("fuzz_tight", "tables-and-images", w.bytes());
    }
    {
        InputWriter w = start(screen(24, 64, 32));
        const Bytes whole = encoder.Image(pixels.data(), 32, 16, 32 * 3, 3, true);
        const sender::TightMessage rects = sender::makeTightRectangles({{RectHeader{4, 4, 36, 20}, whole}});
        w.message(kUpdate, recordOf(rects.header), rects.payload);
        save("fuzz_tight", "image-with-tables", w.bytes());
    }
    {
        InputWriter w = start(screen(24, 64, 32));
        w.message(kUpdate, recordOf(block.header), block.payload);
        const sender::TightMessage rects = sender::makeTightRectangles(
            {{RectHeader{0, 0, 16, 16}, small},
             {RectHeader{0, 0, 4, 4}, small},
             {RectHeader{0, 0, 32, 16}, Bytes(image.begin(), image.begin() + image.size() / 2)}});
        w.message(kUpdate, recordOf(rects.header), rects.payload);
        save("fuzz_tight", "images-of-other-sizes", w.bytes());
    }
}

void sessionSeeds() {
    // Screen bytes follow the encoding index: X R Z T.
    InputWriter w;
    w.u8(1);
    pxfuzz::writeScreenChoice(screen(32, 64, 48, 8), w);
    const sender::Flz2Message update = flz2Screen(64, 48, 4, sender::Flz2Chunking::Smaller, 3);
    w.message(S_UPDATE, recordOf(update.header), update.payload);
    const sender::CopyRect copy =
        sender::makeCopyRect(3, -2, sender::tileArea(RectHeader{10, 10, 40, 30}, 8, 8));
    w.message(S_COPY, recordOf(copy.header), copy.payload);
    const sender::TileMessage add = sender::makeTileCacheMessage(CACHE_ADD, {{2, 0, 0, 32, 32}, {3, 32, 16, 32, 32}});
    w.message(S_TILES, Record{0, 1, add.header.count}, add.payload);
    const sender::TileMessage hit = sender::makeTileCacheMessage(CACHE_HIT, {{3, 0, 0, 32, 32}});
    w.message(S_TILES, Record{0, 0, hit.header.count}, hit.payload);
    w.message(S_CLIP, Record{MSG_CLIP, 0, 2}, le16s({0, 0, 32, 32, 20, 20, 64, 48}));
    w.message(S_PAINT, {}, {});
    w.message(S_STRETCH, {}, le32s({1, 2, 2, 3}));
    w.message(S_ORIGIN, {}, le32s({5, 7}));
    w.message(S_INVALIDATE, {}, le32s({0, 0, 64, 48}));
    w.message(S_PAINT, {}, {});
    Bytes paintTo = {0x0C};
    for (std::int64_t v : {0, 0, 50, 40, 0, 0, 64, 48}) {
        const Bytes b = le32s({v});
        paintTo.insert(paintTo.end(), b.begin(), b.end());
    }
    paintTo.push_back(HALFTONE);
    w.message(S_PAINT_TO, {}, paintTo);
    w.message(S_ROTATE, Record{MSG_ROTATE, 1, 0}, {});
    w.message(S_UPDATE, recordOf(update.header), update.payload);
    w.message(S_PAINT, {}, {});
    w.message(S_3D, Record{MSG_ENABLE3D, 1, 0}, {});
    w.message(S_SNAPSHOTS, {}, {});
    w.message(S_QUERIES, {}, {});
    w.message(S_COPY_FROM_DC, {}, le32s({0, 0, 16, 16}));
    // Zip at 16 bits, then a palette on an 8-bit view.
    w.message(S_OPTIONS, Record{0, 2, 0x11}, Bytes{0x23, 0x00, 4, 1, 1, 0, 50, 50});
    w.message(S_OPTIONS, Record{0, 0, 0x00}, Bytes{0x23, 0x00, 4, 1, 2, 0, 50, 50});
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {std::uint8_t(i * 16), 0x40, 0x80, 0});
    w.message(S_PALETTE, Record{MSG_PALETTE, 0, 16}, palette);
    w.message(S_SYNC, {}, {});
    w.message(S_RESERVED, {}, le32s({1, 2, 3}));
    save("fuzz_session", "viewer-session", w.bytes());

    // The region and copy limits: 8,191 clip rectangles, 65,535 copies.
    InputWriter limits;
    limits.u8(0);
    pxfuzz::writeScreenChoice(screen(32, 256, 256), limits);
    Bytes clip;
    for (int i = 0; i < 256; ++i) {
        const Bytes r = le16s({i, i, i + 1, i + 1});
        clip.insert(clip.end(), r.begin(), r.end());
    }
    limits.message(S_CLIP, Record{MSG_CLIP, 0, 8191}, clip, 2048, 31);
    Bytes copies = le16s({1, 1});
    const Bytes r = le16s({2, 2, 3, 3});
    copies.insert(copies.end(), r.begin(), r.end());
    limits.message(S_COPY, Record{0, 0, 65535}, copies, 8, 65534);
    limits.message(S_PAINT, {}, {});
    save("fuzz_session", "region-and-copy-limits", limits.bytes());
}

Bytes savedStreamState() {
    // A stream state as a screen decoder saves it, after one Zip message.
    pxfuzz::ScreenKeeper keeper(false);
    ScreenChoice c = screen(16, 64, 32, 8);
    c.encoding = 'Z';
    pxfuzz::Screen* s = keeper.acquire(c);
    if (s == nullptr) return {};
    sender::ZipMessageBuilder builder(2);
    const auto built = builder.build({{{RectHeader{0, 0, 64, 32}, sender::desktopLikeScreen(64, 32, 2, 9)}}});
    s->stream.setBody(pxfuzz::Body{built[0].payload, 0, 0});
    s->decoder->Decode(&built[0].header);
    Bytes state(std::size_t(std::max(0, s->decoder->GetStreamStateSize())));
    if (state.empty() || s->decoder->SaveStreamState(state.data()) < 0) return {};
    return state;
}

void snapshotSeeds() {
    const ScreenChoice c = screen(16, 64, 32, 8);
    sender::ZipMessageBuilder builder(2);
    const auto built = builder.build({{{RectHeader{0, 0, 64, 32}, sender::desktopLikeScreen(64, 32, 2, 9)}}});
    {
        InputWriter w = start(c);
        const Bytes slots = pattern(64 * 64 * 2, 10);
        Bytes record = sender::makeTileCacheState(8, 2, {});
        record.insert(record.end(), slots.begin(), slots.end());
        w.message(P_CACHE, {}, record, 8192, 7);
        const sender::TileMessage hit = sender::makeTileCacheMessage(CACHE_HIT, {{1, 0, 0, 64, 32}});
        w.message(P_TILES, Record{0, 0, hit.header.count}, hit.payload);
        w.message(P_PAINT, {}, {});
        w.message(P_ROUND_TRIP, {}, {});
        save("fuzz_snapshot", "tile-cache-record", w.bytes());
    }
    {
        InputWriter w = start(c);
        sender::CursorShape mono;
        mono.slot = 1;
        mono.width = 32;
        mono.height = 64;
        mono.data = pattern(32 / 8 * 64, 11);
        sender::CursorShape colour;
        colour.slot = 2;
        colour.bitsPerPixel = 32;
        colour.width = 16;
        colour.height = 16;
        colour.data = pattern(16 * 16 * 4 + 16 * 16 / 8 * 2, 12);
        w.message(P_CURSORS, {}, sender::makeCursorState(20, 1, 3, {mono, colour}));
        w.message(P_ROUND_TRIP, {}, {});
        w.message(P_SYNC, {}, {});
        save("fuzz_snapshot", "cursor-record", w.bytes());
    }
    if (const Bytes state = savedStreamState(); !state.empty()) {
        InputWriter w = start(c);
        w.message(P_UPDATE, recordOf(built[0].header), built[0].payload);
        w.message(P_STREAM, {}, state);
        w.message(P_UPDATE, recordOf(built[0].header), built[0].payload);
        w.message(P_PAINT, {}, {});
        save("fuzz_snapshot", "stream-state", w.bytes());
    }
}

void roundTripSeeds() {
    for (const char* target : {"fuzz_roundtrip_flz2", "fuzz_roundtrip_zip"}) {
        InputWriter w;
        w.raw(Bytes{1, 63, 31});
        w.u8(1);  // two rectangles
        for (const Bytes& rect : {Bytes{0, 0, 63, 31, 0}, Bytes{10, 5, 20, 9, 2}}) {
            w.raw(rect);
            const Bytes pixels = pattern(96, 13);
            w.u16(std::uint16_t(pixels.size()));
            w.raw(pixels);
            w.u16(32);
            w.u16(3);
        }
        save(target, "two-rectangles", w.bytes());
    }
    InputWriter w;
    w.raw(Bytes{3, 31, 15});
    const Bytes pixels = pattern(64, 14);
    w.u16(std::uint16_t(pixels.size()));
    w.raw(pixels);
    w.u16(0);
    w.u16(0);
    save("fuzz_roundtrip_plain", "frame", w.bytes());
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void iniSeeds() {
    save("fuzz_ini", "library-setting", textBytes("[log]\nEnablePixoraMobileLogFile = false\n"));
    save("fuzz_ini", "comments-and-duplicates",
         textBytes("; comment\n# another\nname@ = top\n[Log] ; inline\nkey: one ;c\nKEY = two\n"
                   "  [ spaced ]  \nv = ;kept\n"));
    save("fuzz_ini", "bad-lines", textBytes("[open\nno separator\n=\n[log]\nEnablePixoraMobileLogFile=maybe\n"));
    save("fuzz_ini", "long-line", textBytes("[" + std::string(300, 's') + "]\n" + std::string(450, 'n') + "=v\n"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    mkdir(g_root.c_str(), 0755);
    pxfuzz::quietLibrary();
    plainSeeds();
    flz2Seeds();
    zipSeeds();
    tightSeeds();
    sessionSeeds();
    snapshotSeeds();
    roundTripSeeds();
    iniSeeds();
    return 0;
}
