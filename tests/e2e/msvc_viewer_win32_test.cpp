// PixoraMobile.dll as an MSVC-built viewer calls it: every slot of the IDecoder
// it hands out, through a hand-written call sequence (the arguments pushed
// right to left, the object in ECX, a call through the object's table), with
// the results checked and the stack pointer compared after each call: every
// entry must pop exactly the bytes its caller pushed. The payload stream is a
// bare table too, whose slot 2 is a thiscall function.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "dib_surface.h"
#include "log_capture.h"
#include "log_lines.h"
#include "noise_bytes.h"
#include "raised_code.h"
#include "sender/copy_rect_message.h"
#include "sender/plain_frame_message.h"
#include "sender/tile_cache_message.h"
#include "test_window.h"
#include "viewer_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// pxCallSlot(object, slot, words, count, drift): pushes words[count - 1] down
// to words[0], calls slot of object's table with the object in ECX and stores
// in *drift how far the stack pointer ended from where it was before the
// pushes (0 when the callee popped its arguments). Returns EAX.
extern "C" std::uint32_t pxCallSlot(const void* object, std::uint32_t slot,
                                    const std::uint32_t* words, std::uint32_t count,
                                    std::int32_t* drift);
asm(".text\n"
    ".globl _pxCallSlot\n"
    "_pxCallSlot:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 16(%ebp), %esi\n"  // words
    "    movl 20(%ebp), %ecx\n"  // count
    "    movl %esp, %edi\n"      // the stack pointer before the pushes; callees keep EDI
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  movl 8(%ebp), %ecx\n"   // the object
    "    movl (%ecx), %eax\n"    // its table
    "    movl 12(%ebp), %edx\n"
    "    call *(%eax,%edx,4)\n"
    "    movl %esp, %edx\n"
    "    subl %edi, %edx\n"
    "    movl %edi, %esp\n"
    "    movl 24(%ebp), %ecx\n"
    "    movl %edx, (%ecx)\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

std::uint32_t word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint32_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Calls slot of object as MSVC does; the call must leave the stack as it found it.
std::uint32_t callSlot(const void* object, int slot, const Words& arguments = {}) {
    std::int32_t drift = 1;
    const std::uint32_t result = pxCallSlot(object, std::uint32_t(slot), arguments.data(),
                                            std::uint32_t(arguments.size()), &drift);
    EXPECT_EQ(drift, 0) << "slot " << slot;
    return result;
}

std::int32_t signedSlot(const void* object, int slot, const Words& arguments = {}) {
    return static_cast<std::int32_t>(callSlot(object, slot, arguments));
}

// A payload stream as a viewer of any compiler can build it: a table whose
// slot 2 is a thiscall Read, and the bytes that Read serves.
struct TableStream {
    using Slot = void (*)();
    const Slot* table;
    pxtest::ByteStream bytes;

    IPayloadStream* asStream() { return reinterpret_cast<IPayloadStream*>(this); }
};

__attribute__((thiscall)) void viewersOwnSlot(TableStream*) {}
__attribute__((thiscall)) std::int32_t tableRead(TableStream* stream, void* buffer,
                                                 std::int32_t length) {
    return stream->bytes.Read(buffer, length);
}
const TableStream::Slot kStreamTable[3] = {reinterpret_cast<TableStream::Slot>(viewersOwnSlot),
                                           reinterpret_cast<TableStream::Slot>(viewersOwnSlot),
                                           reinterpret_cast<TableStream::Slot>(tableRead)};

constexpr int kWidth = 128;  // two tiles of the cache side by side
constexpr int kHeight = 64;
constexpr int kStride = kWidth * 4;

// The low 24 bits of each 32-bit pixel: what a blit between true-colour surfaces keeps.
std::vector<std::uint32_t> colours(const std::uint8_t* pixels, std::size_t count) {
    std::vector<std::uint32_t> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&result[i], pixels + 4 * i, 4);
        result[i] &= 0xFFFFFF;
    }
    return result;
}

class MsvcViewer : public testing::Test {
protected:
    const void* decoder() const { return m_session.decoder(); }

    Bytes sendFrame(std::uint32_t seed) {
        const Bytes pixels = pxtest::noiseBytes(seed, std::size_t(kStride) * kHeight);
        const sender::PlainFrame frame = sender::makePlainFrame(pixels);
        m_stream.bytes.append(frame.payload);
        callSlot(decoder(), 7, {word(&frame.header)});
        return pixels;
    }

    void sendTiles(std::uint8_t subType, std::uint32_t slot, const RectHeader& area) {
        const sender::TileMessage message =
            sender::makeTileCacheMessage(subType, {sender::tileRecordFor(slot, area)});
        m_stream.bytes.append(message.payload);
        callSlot(decoder(), 5, {word(&message.header)});
    }

    std::int32_t sendControl(std::uint8_t type, std::uint8_t param) {
        const ControlMessage message{{type, param, 0}};
        return signedSlot(decoder(), 4, {word(&message)});
    }

    TableStream m_stream{kStreamTable, {}};
    pxtest::ViewerSession m_session{pxtest::withTileCache(
        pxtest::screenOptions('X', kWidth, kHeight, 32, 32, m_stream.asStream()), 2)};
};

TEST_F(MsvcViewer, RecordSlotsWriteTheRecordAtTheCallersAddressAndReturnIt) {
    ASSERT_NE(decoder(), nullptr);
    const CanvasInfo canvas = m_session.canvas();

    Bytes information(sizeof(CanvasInformation) + 8, 0xCC);
    EXPECT_EQ(callSlot(decoder(), 0, {word(information.data())}), word(information.data()));
    CanvasInformation record;
    std::memcpy(&record, information.data(), sizeof record);
    EXPECT_EQ(std::memcmp(&record.header, &canvas.header, sizeof record.header), 0);
    DIBSECTION section{};
    ASSERT_EQ(GetObject(GetCurrentObject(record.dc, OBJ_BITMAP), sizeof section, &section),
              int(sizeof section));
    EXPECT_EQ(section.dsBm.bmBits, canvas.bits.pointer);
    EXPECT_EQ(Bytes(information.begin() + 44, information.end()), Bytes(8, 0xCC));

    Bytes options(sizeof(DecoderOptions) + 8, 0xCC);
    EXPECT_EQ(callSlot(decoder(), 1, {word(options.data())}), word(options.data()));
    // What the screen decoder keeps of the creating record, and what a g++
    // caller reads through the header's wrapper.
    DecoderOptions kept;
    std::memcpy(&kept, options.data(), sizeof kept);
    EXPECT_EQ((std::vector<std::int32_t>{kept.encoding, kept.viewBpp, kept.hostBpp, kept.cacheCount}),
              (std::vector<std::int32_t>{'X', 32, 32, 2}));
    EXPECT_EQ(kept.stream.pointer, m_stream.asStream());
    const DecoderOptions wrapped = m_session.decoder()->GetOption();
    EXPECT_EQ(std::memcmp(&kept, &wrapped, sizeof kept), 0);
    EXPECT_EQ(Bytes(options.begin() + 120, options.end()), Bytes(8, 0xCC));
}

TEST_F(MsvcViewer, DecodeSlotsTakeTheirOwnMessageKinds) {
    ASSERT_NE(decoder(), nullptr);
    pxtest::LogCapture log;
    const Bytes first = sendFrame(1);
    EXPECT_EQ(m_session.canvasBytes(), first);

    // Slot 1 of the tile cache keeps the right half of the first frame and
    // recalls it over the left half of the second.
    sendTiles(CACHE_ADD, 1, {64, 0, 128, 64});
    const Bytes second = sendFrame(2);
    sendTiles(CACHE_HIT, 1, {0, 0, 64, 64});
    Bytes expected = second;
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&expected[y * kStride], &first[y * kStride + 256], 256);
    }
    EXPECT_EQ(m_session.canvasBytes(), expected);

    const sender::CopyRect copy = sender::makeCopyRect(-4, 2, {{0, 10, 8, 12}});
    m_stream.bytes.append(copy.payload);
    callSlot(decoder(), 6, {word(&copy.header)});
    for (int y = 10; y < 12; ++y) {
        std::memcpy(&expected[y * kStride], &expected[(y - 2) * kStride + 16], 32);
    }
    EXPECT_EQ(m_session.canvasBytes(), expected);

    EXPECT_EQ(sendControl(MSG_ENABLE3D, 1), 1);
    EXPECT_EQ(sendControl(MSG_ENABLE3D, 0), 1);
    EXPECT_EQ(sendControl(MSG_SYNC, 0), 0);
    EXPECT_TRUE(log.contains("gOpts.Enable3D = 1"));
    EXPECT_TRUE(log.contains("state synchronized"));

    const int reads = m_stream.bytes.reads();
    const CursorShapeMessage cursor{};
    EXPECT_EQ(signedSlot(decoder(), 8, {word(&cursor), 7}), 0);
    EXPECT_TRUE(log.contains("Mobile isn't support pixoraCursorMsg."));
    EXPECT_EQ(m_stream.bytes.reads(), reads);
    EXPECT_EQ(m_stream.bytes.remaining(), 0u);
}

TEST_F(MsvcViewer, ViewSlotsAnswerAndDraw) {
    ASSERT_NE(decoder(), nullptr);
    const Bytes frame = sendFrame(3);

    // Slots that draw nothing: their results, the canvas untouched.
    const RECT area{2, 2, 6, 6};
    std::int32_t x[2] = {}, y[2] = {};
    struct Row {
        int slot;
        Words arguments;
        std::int32_t result;  // kIgnored for the slots without one
    };
    constexpr std::int32_t kIgnored = INT32_MIN;
    const Row rows[] = {
        {3, {7}, kIgnored},
        {9, {7}, kIgnored},
        {10, {word(&area)}, kIgnored},
        {12, {0, 0}, kIgnored},
        {14, {1, 2, 1, 2}, 1},
        {15, {word(x), word(y)}, 1},
        {14, {1, 1, 1, 1}, 1},
        {17, {5}, 1},
    };
    for (const Row& row : rows) {
        const std::int32_t result = signedSlot(decoder(), row.slot, row.arguments);
        if (row.result != kIgnored) {
            EXPECT_EQ(result, row.result) << "slot " << row.slot;
        }
    }
    EXPECT_EQ((std::vector<int>{x[0], x[1], y[0], y[1]}), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(m_session.canvasBytes(), frame);

    // CopyFromDC (RECT by value) copies the viewer's surface from its origin.
    const BITMAPINFO info = pxtest::trueColourInfo(kWidth, kHeight);
    const pxtest::DibSurface source(&info);
    const Bytes drawn = pxtest::noiseBytes(4, std::size_t(kStride) * kHeight);
    std::memcpy(source.bits(), drawn.data(), drawn.size());
    const RECT destination{8, 4, 24, 12};
    callSlot(decoder(), 11, {word(source.dc()), 8, 4, 24, 12});
    const Bytes canvas = m_session.canvasBytes();
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(colours(&canvas[(destination.top + row) * kStride + 4 * destination.left], 16),
                  colours(&drawn[row * kStride], 16))
            << "row " << row;
    }

    InvalidateRect(m_session.window(), nullptr, FALSE);
    callSlot(decoder(), 13);
    EXPECT_EQ(m_session.windowPixels(), m_session.painted(canvas));

    const pxtest::DibSurface target(&info);
    const RECT whole{0, 0, kWidth, kHeight};
    EXPECT_EQ(signedSlot(decoder(), 16, {word(target.dc()), word(&whole), word(nullptr)}), 1);
    EXPECT_EQ(colours(target.bits(), kWidth * kHeight), colours(canvas.data(), kWidth * kHeight));
}

TEST_F(MsvcViewer, SnapshotSlotsRoundTrip) {
    ASSERT_NE(decoder(), nullptr);
    const std::int32_t streamSize = signedSlot(decoder(), 18);
    ASSERT_GT(streamSize, 0);
    Bytes stream(std::size_t(streamSize), 0xCC);
    EXPECT_EQ(signedSlot(decoder(), 19, {word(stream.data())}), streamSize);
    EXPECT_EQ(signedSlot(decoder(), 20, {word(stream.data())}), streamSize);

    sendFrame(5);
    sendTiles(CACHE_ADD, 0, {0, 0, 64, 64});
    const std::int32_t cacheSize = signedSlot(decoder(), 21, {word(nullptr), 0});
    ASSERT_GT(cacheSize, 0);
    Bytes cache(static_cast<std::size_t>(cacheSize));
    EXPECT_EQ(signedSlot(decoder(), 21, {word(cache.data()), word(cacheSize)}), cacheSize);
    EXPECT_EQ(signedSlot(decoder(), 23, {word(cache.data()), word(cacheSize)}), cacheSize);
    Bytes again(cache.size());
    EXPECT_EQ(signedSlot(decoder(), 21, {word(again.data()), word(cacheSize)}), cacheSize);
    EXPECT_EQ(again, cache);

    const std::int32_t cursorSize = signedSlot(decoder(), 22, {word(nullptr), 0});
    ASSERT_GT(cursorSize, 0);
    Bytes cursors(static_cast<std::size_t>(cursorSize));
    EXPECT_EQ(signedSlot(decoder(), 22, {word(cursors.data()), word(cursorSize)}), cursorSize);
    EXPECT_EQ(signedSlot(decoder(), 24,
                         {word(cursors.data()), word(cursorSize), word(GetModuleHandleA(nullptr))}),
              cursorSize);
}

// The viewer's handler receives the invalid-data code of a copy-rectangle
// past the canvas, after the guard lines, innermost first; the screen
// decoder then decodes again.
TEST_F(MsvcViewer, HostileMessageReachesTheViewersHandlerAfterTheGuardLines) {
    ASSERT_NE(decoder(), nullptr);
    const sender::CopyRect copy = sender::makeCopyRect(-1, 0, {{124, 10, 129, 12}});
    m_stream.bytes.append(copy.payload);
    pxtest::LogCapture log;
    const pxtest::RaisedException raised =
        pxtest::raisedException([&] { callSlot(decoder(), 6, {word(&copy.header)}); });
    ASSERT_EQ(raised.code, PIXORA_E_INVALID_DATA);
    std::vector<std::string> expected{"Invalid rect(124, 10 ~ 129, 12)"};
    expected.insert(expected.end(), 3,
                    pxtest::guardLine("Decoder::Decode", &copy.header, 0, raised.code, raised.address));
    expected.insert(expected.end(), 3,
                    pxtest::guardLine("DecoderImpl::Decode", nullptr, 0, raised.code, raised.address));
    EXPECT_EQ(log.messages('E'), expected);

    m_stream.bytes.skipRest();
    EXPECT_EQ(sendControl(MSG_SYNC, 0), 0);
    const Bytes sent = sendFrame(6);
    EXPECT_EQ(m_session.canvasBytes(), sent);
}

// Slot 25, the scalar deleting destructor, with flags 1: destroyed and freed.
TEST(MsvcViewerDestruction, SlotTwentyFiveDestroysTheScreenDecoder) {
    TableStream stream{kStreamTable, {}};
    const DecoderOptions options = pxtest::screenOptions('X', 8, 8, 32, 32, stream.asStream());
    const pxtest::TestWindow window(8, 8);
    IDecoder* decoder = Pixora_Create(&options, window);
    ASSERT_NE(decoder, nullptr);
    pxtest::LogCapture log;
    EXPECT_EQ(callSlot(decoder, 25, {1}), word(decoder));
    EXPECT_TRUE(log.contains("{ DecoderImpl::~DecoderImpl"));
    EXPECT_TRUE(log.contains("} DecoderImpl::~DecoderImpl"));
}

}  // namespace
