// Builds one message of every kind byte by byte, as docs/viewer-guide.md lays
// them out, has the installed library decode each and checks what the canvas
// (or the window) then holds. Nothing here comes from the library's own
// sender: a layout the guide gets wrong fails here.
//
// The canvas is read through the pixel address that the canvas-creation
// callback reports; the window through the POSIX host's window pixels.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>

#include "byte_stream.h"
#include "pixora/PixoraMobile.h"
#include "pixora/platform/posix/host.h"

namespace {

int g_failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        ++g_failures;
        std::fprintf(stderr, "FAILED: %s\n", what);
    }
}

// Little-endian bytes of a message body or record.
struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes& u8(unsigned v) {
        data.push_back(std::uint8_t(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // A RectHeader: left, top, right, bottom as signed 16-bit; right and bottom exclusive.
    Bytes& rect(int left, int top, int right, int bottom) {
        return u16(unsigned(left)).u16(unsigned(top)).u16(unsigned(right)).u16(unsigned(bottom));
    }
    Bytes& bytes(std::initializer_list<unsigned> values) {
        for (unsigned v : values) u8(v);
        return *this;
    }
    Bytes& append(const std::vector<std::uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

template <class Message>
Message header(std::uint8_t type, std::uint8_t param, std::uint16_t count) {
    Message message{};
    message.type = type;
    message.param = param;
    message.count = count;
    return message;
}

// A control record: the header, then its body, at least 28 bytes in all.
std::vector<std::uint8_t> controlRecord(std::uint8_t type, std::uint8_t param, std::uint16_t count,
                                        const Bytes& body = {}) {
    Bytes record;
    record.u8(type).u8(param).u16(count).append(body.data);
    record.data.resize(std::max<std::size_t>(record.data.size(), 28));
    return record.data;
}

// The surface as the canvas-creation callback reports it in phase 1.
struct CanvasView {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    int stride = 0;
};
CanvasView g_canvas;

void onCanvasCreated(std::int32_t phase, const CanvasInfo* info) {
    if (phase == 0) {  // the old surface goes: its address is no longer valid
        g_canvas = {};
        return;
    }
    const int bitCount = info->header.biBitCount;
    const int width = info->header.biWidth;
    g_canvas = {static_cast<std::uint8_t*>(info->bits.pointer), width, -info->header.biHeight, bitCount / 8,
                (bitCount * width / 8 + 3) & ~3};
}

DecodeStatistics g_statistics;

// One screen decoder with its window, its payload stream and its canvas.
struct Screen {
    ByteStream stream;
    Bytes body;
    HWND window = nullptr;
    IDecoder* decoder = nullptr;
    CanvasView canvas;

    Screen(char encoding, int depth, int width, int height, int cacheCount = 0) {
        window = pxhost::createWindow(width, height);
        DecoderOptions options{};
        options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH | (cacheCount > 0 ? OPT_CACHE : 0u);
        options.encoding = encoding;
        options.viewBpp = depth;
        options.hostBpp = 32;
        options.cacheCount = cacheCount;
        options.serverRatio = {1, 1, {0, 0}};
        options.stream.pointer = &stream;
        options.screenRect = {0, 0, width, height};
        decoder = Pixora_Create(&options, window);
        canvas = g_canvas;
        check(decoder != nullptr && canvas.bits != nullptr, "Pixora_Create with a canvas");
        if (decoder == nullptr) std::exit(1);
        pxhost::setPaintHandler(window, [this](HWND) { decoder->Paint(); });
    }
    ~Screen() {
        Pixora_Delete(decoder);
        pxhost::destroyWindow(window);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    std::uint8_t* pixel(int x, int y) const { return canvas.bits + y * canvas.stride + x * canvas.bytesPerPixel; }
    const BYTE* shown(int x, int y) const {
        const pxhost::WindowPixels w = pxhost::windowPixels(window);
        return w.bits + y * w.stride + x * 4;
    }
    // The body the next message reads from the payload stream.
    void expose(Bytes bytes) {
        body = std::move(bytes);
        stream.expose(body.data);
    }
    // Decodes a message and checks that it read its whole body.
    template <class Message>
    void send(const Message& message, Bytes bytes, const char* what) {
        expose(std::move(bytes));
        decoder->Decode(&message);
        check(stream.allRead(), what);
    }
};

// The code a call raised, 0 when it returned.
std::uint32_t raisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const StructuredException& failure) {
        return failure.code;
    }
    return 0;
}

UpdateMessage plainFrameHeader(std::uint32_t length) {
    // The frame's length fills bytes 1 to 3: a signed 24-bit number.
    return header<UpdateMessage>(0, std::uint8_t(length & 0xFF), std::uint16_t(length >> 8 & 0xFFFF));
}

void plainFramesCopiesClipAndTiles() {
    Screen s('X', 32, 4, 2, 4);
    Bytes frame;
    for (int i = 0; i < 32; ++i) frame.u8(i % 4 == 3 ? 0 : 8 * i + 1);
    const std::vector<std::uint8_t> sent = frame.data;

    s.send(plainFrameHeader(32), frame, "'X' reads its whole frame");
    check(std::memcmp(s.canvas.bits, sent.data(), 32) == 0, "'X' frame lands row after row in the canvas");
    check(g_statistics.bytes == 32 && g_statistics.rectangles == 1, "'X' statistics: the length and 1");
    pxhost::runMessageLoopOnce();
    check(s.shown(1, 0)[0] == 0, "'X' marks nothing dirty: the window stays as it was");
    const RECT whole{0, 0, 4, 2};
    s.decoder->Invalidate(&whole);
    s.send(plainFrameHeader(32), frame, "'X' after Invalidate");
    pxhost::runMessageLoopOnce();
    check(std::memcmp(s.shown(1, 0), sent.data() + 4, 3) == 0, "'X' shows once the viewer invalidates");

    s.expose(frame);
    check(raisedBy([&] {
              const UpdateMessage tooLong = plainFrameHeader(33);
              s.decoder->Decode(&tooLong);
          }) == PIXORA_E_INVALID_DATA && s.stream.position() == 0,
          "'X' longer than the canvas is refused unread");

    // Copy-rectangle: dx, dy, then the destination rectangles; source = destination - (dx, dy).
    std::uint8_t origin[4];
    std::memcpy(origin, s.pixel(0, 0), 4);
    s.send(header<CopyRectMessage>(0, 0, 1), Bytes{}.u16(3).u16(1).rect(3, 1, 4, 2), "copy-rectangle body");
    check(std::memcmp(s.pixel(3, 1), origin, 4) == 0, "copy-rectangle moves (0,0) to (3,1)");

    // Clip: copies inside the canvas keep to the clip region.
    const std::uint8_t before = s.pixel(3, 0)[0];
    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(
              controlRecord(MSG_CLIP, 0, 1, Bytes{}.rect(0, 0, 1, 1)).data())) == 0,
          "clip message result");
    s.send(header<CopyRectMessage>(0, 0, 1), Bytes{}.u16(3).u16(0).rect(3, 0, 4, 1), "clipped copy body");
    check(s.pixel(3, 0)[0] == before, "a copy outside the clip leaves the canvas");
    s.decoder->Decode(reinterpret_cast<const ControlMessage*>(
        controlRecord(MSG_CLIP, 0, 1, Bytes{}.rect(0, 0, 4, 2)).data()));

    // Tile cache: slots of 64 x 64 pixels at a server ratio of 1/1; records of
    // slot (32-bit), x, y, w, h (16-bit each).
    std::uint8_t firstTwo[8];
    std::memcpy(firstTwo, s.pixel(0, 0), 8);
    s.send(header<TileCacheMessage>(0, CACHE_ADD, 1), Bytes{}.u32(2).u16(0).u16(0).u16(2).u16(1), "tile add");
    s.send(header<TileCacheMessage>(0, CACHE_HIT, 1), Bytes{}.u32(2).u16(2).u16(1).u16(2).u16(1), "tile hit");
    check(std::memcmp(s.pixel(2, 1), firstTwo, 8) == 0, "a tile added from (0,0) drawn at (2,1)");
    const std::int32_t stateSize = s.decoder->GetCacheState(nullptr, 0);
    check(stateSize == 8 + 4 * 64 * 64 * 4, "tile-cache state: 8 bytes and the slots");
    std::vector<std::uint8_t> state(std::size_t(stateSize > 0 ? stateSize : 0));
    s.decoder->GetCacheState(state.data(), stateSize);
    check(state.size() > 8 + 2 * 16384 + 8 && state[0] == 4 && state[4] == 4 &&
              std::memcmp(state.data() + 8 + 2 * 16384, firstTwo, 8) == 0,
          "tile-cache state: count, bytes per pixel, slot 2's first row");

    // Any other sub-type writes the named areas to a dump file in the current directory.
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path dumps = std::filesystem::temp_directory_path() / "pixora-layout-dumps";
    std::filesystem::remove_all(dumps);
    std::filesystem::create_directories(dumps);
    std::filesystem::current_path(dumps);
    s.send(header<TileCacheMessage>(0, 'D', 1), Bytes{}.u32(7).u16(0).u16(0).u16(1).u16(1), "tile dump");
    std::filesystem::current_path(home);
    std::vector<std::uint8_t> dump;
    for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
        std::FILE* file = std::fopen(entry.path().c_str(), "rb");
        dump.resize(std::size_t(entry.file_size()));
        check(file != nullptr && std::fread(dump.data(), 1, dump.size(), file) == dump.size(), "dump file read");
        if (file != nullptr) std::fclose(file);
    }
    std::filesystem::remove_all(dumps);
    const auto dumpWord = [&dump](std::size_t at) { return std::uint32_t(dump[at] | dump[at + 1] << 8); };
    check(dump.size() == 108 + 4 + 16384 && dumpWord(80) == 4 && dumpWord(84) == 2 && dumpWord(88) == 64 &&
              dumpWord(96) == 32 && dumpWord(100) == 16384 && dumpWord(104) == 1 && dump[108] == 7 &&
              std::memcmp(dump.data() + 112, origin, 4) == 0,
          "dump file: 108-byte header, then slot number and tile bytes");

    // Sync: the slots are zeroed (so are the inflate state and the cursor cache).
    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_SYNC, 0, 0).data())) == 0,
          "sync result");
    s.decoder->GetCacheState(state.data(), stateSize);
    check(state[8 + 2 * 16384] == 0, "sync zeroes the tile slots");

    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_ENABLE3D, 1, 0).data())) == 1,
          "3-D message result");
    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_ROTATE, 1, 0).data())) == 0,
          "rotate by a quarter");
    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_ROTATE, 4, 0).data())) == -1,
          "rotate by 4 is refused");
    s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_ROTATE, 0, 0).data()));

    s.expose(Bytes{}.u32(0));
    const CursorShapeMessage cursor = header<CursorShapeMessage>(0, 0, 0);
    check(s.decoder->Decode(&cursor, 0) == 0 && s.stream.position() == 0,
          "cursor-shape message refused with 0, unread");

    const CanvasInformation information = s.decoder->GetCanvasInformation();
    check(information.header.biWidth == 4 && information.header.biHeight == -2 && information.header.biBitCount == 32,
          "canvas information: the surface's header, height negative");
    const DecoderOptions stored = s.decoder->GetOption();
    check(stored.encoding == 'X' && stored.viewBpp == 32 && stored.flags == 0 && stored.cacheCount == 4,
          "GetOption: the stored values, flags zero");
    check(s.decoder->SetStretchRatio(2, 4, 3, 3) == 1, "SetStretchRatio");
    std::int32_t x[2] = {};
    std::int32_t y[2] = {};
    check(s.decoder->GetStretchRatio(x, y) == 1 && x[0] == 1 && x[1] == 2 && y[0] == 1 && y[1] == 1,
          "GetStretchRatio: reduced fractions");
    s.decoder->SetStretchRatio(1, 1, 1, 1);
    HDC dc = GetDC(s.window);
    const RECT target{0, 0, 4, 2};
    check(s.decoder->PaintTo(dc, &target, nullptr) == 1 && std::memcmp(s.shown(3, 1), s.pixel(3, 1), 3) == 0,
          "PaintTo copies the canvas into a device context");
    ReleaseDC(s.window, dc);
}

void palette() {
    Screen s('X', 8, 4, 1);
    // Palette entries: blue, green, red, reserved.
    const Bytes entries = Bytes{}.bytes({0x10, 0x20, 0x30, 0, 0xC0, 0xB0, 0xA0, 0});
    check(s.decoder->Decode(reinterpret_cast<const ControlMessage*>(controlRecord(MSG_PALETTE, 0, 2, entries).data())) ==
              0,
          "palette message result");
    const RECT whole{0, 0, 4, 1};
    s.decoder->Invalidate(&whole);
    s.send(plainFrameHeader(4), Bytes{}.bytes({0, 1, 1, 0}), "8-bit frame");
    pxhost::runMessageLoopOnce();
    const BYTE* one = s.shown(1, 0);
    const BYTE* zero = s.shown(0, 0);
    check(one[0] == 0xC0 && one[1] == 0xB0 && one[2] == 0xA0 && zero[0] == 0x10 && zero[2] == 0x30,
          "8-bit pixels shown through the palette");
}

// FLZ2: hash of the three output bytes at a position, the first byte lowest.
unsigned flzHash(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const std::uint32_t v = a | std::uint32_t(b) << 8 | std::uint32_t(c) << 16;
    return (v ^ (v >> 12)) & 0xFFF;
}

void flz2() {
    Screen s('R', 32, 2, 2);
    const Bytes row0 = Bytes{}.bytes({0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0});
    // Row 1: four literals, then a match of 4 bytes whose source is position 0.
    const unsigned match = flzHash(0x11, 0x22, 0x33) << 4 | (4 - 2);
    const Bytes block = Bytes{}.u32(0x10).bytes({0x11, 0x22, 0x33, 0}).u16(match);
    Bytes body = Bytes{}.rect(0, 0, 2, 2).u32(0x80000000u | 8).append(row0.data);
    body.u32(std::uint32_t(block.data.size())).append(block.data);
    s.send(header<UpdateMessage>(0, 0, 1), body, "'R' body");
    const std::uint8_t row1[8] = {0x11, 0x22, 0x33, 0, 0x11, 0x22, 0x33, 0};
    check(std::memcmp(s.pixel(0, 0), row0.data.data(), 8) == 0 && std::memcmp(s.pixel(0, 1), row1, 8) == 0,
          "'R' stored rows and an FLZ2 block");
    check(g_statistics.bytes == 4 + 8 + 4 + 10 && g_statistics.rectangles == 1, "'R' statistics");
}

// One 'Z' message's chunk: the inflated bytes in a stored deflate block, then
// the empty stored block of a sync flush.
Bytes zipChunk(const Bytes& inflated) {
    const unsigned length = unsigned(inflated.data.size());
    Bytes deflate = Bytes{}.u8(0).u16(length).u16(~length & 0xFFFF).append(inflated.data);
    deflate.bytes({0, 0, 0, 0xFF, 0xFF});
    return Bytes{}.u16(unsigned(deflate.data.size())).append(deflate.data);
}

void zip() {
    Screen wide('Z', 16, 4, 1);
    // 16-bit samples: a literal word, then 0xFFFF, count, value: a run.
    const Bytes samples = Bytes{}.rect(0, 0, 4, 1).u16(0x1234).u16(0xFFFF).u16(3).u16(0x0F0F);
    const Bytes chunk = zipChunk(samples);
    wide.send(header<UpdateMessage>(0, 0, 1), chunk, "'Z' 16-bit body");
    const std::uint8_t shownWords[8] = {0x34, 0x12, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    check(std::memcmp(wide.pixel(0, 0), shownWords, 8) == 0, "'Z' 16-bit literal and run");
    check(g_statistics.bytes == std::int32_t(chunk.data.size()) - 2 && g_statistics.rectangles == 1,
          "'Z' statistics: chunk lengths");

    // Between messages the inflate state can be saved and put back.
    const std::int32_t size = wide.decoder->GetStreamStateSize();
    std::vector<std::uint8_t> saved(std::size_t(size > 0 ? size : 0));
    check(size > 0 && wide.decoder->SaveStreamState(saved.data()) == size &&
              wide.decoder->LoadStreamState(saved.data()) == size,
          "inflate state saved and loaded between messages");
    wide.send(header<UpdateMessage>(0, 0, 1), zipChunk(samples), "'Z' after a restored state");

    Screen narrow('Z', 8, 4, 1);
    // Byte samples: 0x00-0xFD literal; 0xFE count8 value; 0xFF count16 value.
    narrow.send(header<UpdateMessage>(0, 0, 1),
                zipChunk(Bytes{}.rect(0, 0, 4, 1).bytes({0x05, 0xFE, 2, 0x07, 0xFF, 1, 0, 0xFE})), "'Z' 8-bit body");
    const std::uint8_t shownBytes[4] = {0x05, 0x07, 0x07, 0xFE};
    check(std::memcmp(narrow.pixel(0, 0), shownBytes, 4) == 0, "'Z' 8-bit literal and runs");
}

// A JPEG datastream written by libjpeg into memory: the tables alone, or an
// abbreviated image of width x height pixels of one colour.
std::vector<std::uint8_t> jpeg(bool tablesOnly, int width, int height, const std::uint8_t colour[3]) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (tablesOnly) {
        jpeg_write_tables(&cinfo);
    } else {
        jpeg_suppress_tables(&cinfo, TRUE);
        jpeg_start_compress(&cinfo, FALSE);
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        for (int x = 0; x < width; ++x) std::memcpy(row.data() + 3 * x, colour, 3);
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
        jpeg_finish_compress(&cinfo);
    }
    std::vector<std::uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

void tight() {
    Screen s('T', 24, 16, 8);
    // The image's components are the canvas pixel's bytes in order: blue, green, red.
    const std::uint8_t colour[3] = {0x20, 0x80, 0xE0};
    const std::vector<std::uint8_t> tables = jpeg(true, 16, 8, colour);
    s.send(header<UpdateMessage>(0, 1, std::uint16_t(tables.size())), Bytes{}.append(tables), "'T' table block");
    check(g_statistics.bytes == std::int32_t(tables.size()), "'T' table block statistics: its length");
    const std::vector<std::uint8_t> image = jpeg(false, 16, 8, colour);
    s.send(header<UpdateMessage>(0, 0, 1), Bytes{}.rect(0, 0, 16, 8).u32(std::uint32_t(image.size())).append(image),
           "'T' rectangle");
    const std::uint8_t* p = s.pixel(5, 3);
    const auto near = [](int a, int b) { return a - b <= 6 && b - a <= 6; };
    check(near(p[0], colour[0]) && near(p[1], colour[1]) && near(p[2], colour[2]), "'T' image in canvas byte order");
    check(g_statistics.bytes == std::int32_t(image.size()) + 12 && g_statistics.rectangles == 1, "'T' statistics");
}

void cursorState() {
    Screen s('X', 32, 4, 2);
    check(s.decoder->GetCursorState(nullptr, 0) == 16, "cursor state of an empty cache: 16 bytes");
    std::uint8_t header16[16] = {};
    check(s.decoder->GetCursorState(header16, 16) == 16 && header16[0] == 20 && header16[4] == 1 && header16[12] == 0,
          "cursor state header: capacity 20, owns 1, no records");
    // One monochrome 32 x 32 cursor: AND rows, then XOR rows, 4 bytes each.
    Bytes record = Bytes{}.u32(20).u32(1).u32(0).u32(1);
    record.u16(256).u8(3).u8(0).u8(1).u8(1).u8(32).u8(64).u16(0).u8(0).u8(0);
    for (int row = 0; row < 64; ++row) record.u32(row < 32 ? 0xFFFFFFFFu : 0);
    const auto size = std::int32_t(record.data.size());
    check(s.decoder->SetCursorState(record.data.data(), size, nullptr) == size, "cursor state restored");
    check(s.decoder->GetCursorState(nullptr, 0) == 16 + 4240, "a cached cursor asks for 4240 bytes more");
}

}  // namespace

int main() {
    Pixora_SetCanvasCreateCallbak(onCanvasCreated);
    DebugRequest statistics{};
    statistics.command = DEBUG_SET_STATISTICS;
    statistics.statistics.pointer = &g_statistics;
    check(Pixora_SetDebug(&statistics) == 1, "statistics registered");

    plainFramesCopiesClipAndTiles();
    palette();
    flz2();
    zip();
    tight();
    cursorState();

    std::printf("message layouts: %s\n", g_failures == 0 ? "all decoded as the guide says" : "FAILED");
    return g_failures == 0 ? 0 : 1;
}
