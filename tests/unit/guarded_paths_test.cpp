// A failure raised through every guarded path of a screen decoder, a row a
// path: each guard it passes reports it, innermost first; it reaches the
// viewer's handler with its code (under Windows a real structured exception,
// which runs no destructor of the library frames it leaves); and the same
// screen decoder then syncs, holds no canvas lock and decodes a valid message
// exactly as a fresh one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "lock_probe.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/DecorderThread.h"
#include "raised_code.h"
#include "screen_decoder.h"
#include "sender/copy_rect_message.h"
#include "sender/little_endian.h"
#include "sender/plain_frame_message.h"
#include "sender/tile_cache_message.h"
#include "temp_current_directory.h"
#include "test_window.h"
#include "whole_canvas_messages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kViewerCode = 0xE0000042;  // a failure of the viewer's own
constexpr int kWidth = 16;
constexpr int kHeight = 8;

// The viewer's payload stream; told to, one of its reads raises the viewer's
// own failure and remembers what it was asked for.
class ViewerStream final : public IPayloadStream {
public:
    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (m_readsBeforeRaise == 0) {
            m_readsBeforeRaise = -1;
            raisedBuffer = buffer;
            raisedLength = length;
            pxhost::raiseAsViewer(kViewerCode, this);
        }
        if (m_readsBeforeRaise > 0) --m_readsBeforeRaise;
        return bytes.Read(buffer, length);
    }

    void raiseAtNextRead() { m_readsBeforeRaise = 0; }

    pxtest::ByteStream bytes;
    const void* raisedBuffer = nullptr;
    std::int32_t raisedLength = 0;

private:
    int m_readsBeforeRaise = -1;
};

// The viewer's canvas callback; armed, it raises the viewer's own failure
// once a new surface is built.
bool g_callbackArmed = false;

void viewerCanvasCallback(std::int32_t phase, const CanvasInfo*) {
    if (phase == 1 && g_callbackArmed) {
        g_callbackArmed = false;
        pxhost::raiseAsViewer(kViewerCode, nullptr);
    }
}

DecoderOptions screenOf(char encoding, int width, int depth, int cacheSlots, IPayloadStream* stream) {
    const DecoderOptions options = pxtest::screenOptions(encoding, width, kHeight, depth, 32, stream);
    return cacheSlots > 0 ? pxtest::withTileCache(options, cacheSlots) : options;
}

Bytes canvasBytes(const Canvas& canvas) {
    return Bytes(canvas.layout().bits, canvas.layout().bits + std::size_t(canvas.layout().stride) * canvas.Height());
}

void decodeWholeCanvas(DecoderImpl& decoder, pxtest::ByteStream& stream) {
    const Canvas& canvas = *decoder.canvas();
    for (const pxtest::UpdateBytes& message :
         pxtest::wholeCanvasMessages(char(decoder.GetOption().encoding), canvas.Width(), canvas.Height(),
                                      canvas.layout().bitDepth)) {
        stream.append(message.payload);
        EXPECT_EQ(pxtest::raisedCode([&] { decoder.Decode(&message.header); }), 0u);
    }
}

Bytes decodedByAFreshDecoder(char encoding, int width, int depth, int cacheSlots) {
    pxtest::TestWindow window(width, kHeight);
    pxtest::ByteStream stream;
    const pxtest::ScreenDecoder decoder =
        pxtest::createScreenDecoder(screenOf(encoding, width, depth, cacheSlots, &stream), window);
    decodeWholeCanvas(*decoder, stream);
    return canvasBytes(*decoder->canvas());
}

class GuardedPath;

struct PathRow {
    const char* name;
    char encoding;
    int depth;
    int cacheSlots;
    void (*raise)(GuardedPath& viewer);
    std::uint32_t code;
    const char* firstLine;            // how the line that reports the failure begins; null: the guards' come first
    std::vector<const char*> guards;  // innermost first
};

void PrintTo(const PathRow& row, std::ostream* os) { *os << row.name; }

class GuardedPath : public testing::TestWithParam<PathRow> {
protected:
    void SetUp() override {
        Pixora_SetCanvasCreateCallbak(&viewerCanvasCallback);
        const PathRow& row = GetParam();
        decoder = pxtest::createScreenDecoder(screenOf(row.encoding, kWidth, row.depth, row.cacheSlots, &stream), window);
        ASSERT_NE(decoder, nullptr);
    }
    void TearDown() override {
        g_callbackArmed = false;
        Pixora_SetCanvasCreateCallbak(nullptr);
    }

public:
    void update(const pxtest::UpdateBytes& message) {
        stream.bytes.append(message.payload);
        m_update = message.header;
        m_message = &m_update;
        decoder->Decode(&m_update);
    }
    void copyRect(const sender::CopyRect& message) {
        stream.bytes.append(message.payload);
        m_copy = message.header;
        m_message = &m_copy;
        decoder->Decode(&m_copy);
    }
    void tileCache(const sender::TileMessage& message) {
        stream.bytes.append(message.payload);
        decoder->Decode(&message.header);
    }
    // A record of its own type only; the refusal keeps its first 28 bytes.
    void control(std::uint8_t type) {
        m_controlRecord[0] = type;
        decoder->Decode(reinterpret_cast<const ControlMessage*>(m_controlRecord));
    }
    // An option set that rebuilds the canvas (a narrower screen).
    void setOptionWithTheCallbackArmed() {
        const DecoderOptions options = screenOf(GetParam().encoding, kWidth - 4, GetParam().depth, 0, &stream);
        g_callbackArmed = true;
        decoder->SetOption(&options);
    }
    // Zip chunks of raw bytes in an update of one rectangle.
    void zipChunks(const Bytes& chunks) { update({UpdateMessage{{0, 0, 1}}, chunks}); }

    std::vector<std::string> expectedGuardLines(const pxtest::RaisedException& caught) const {
        std::vector<std::string> lines;
        for (const std::string name : GetParam().guards) {
            const void* pointer = nullptr;
            int count = 0;
            if (name == "stream_read") {
                pointer = stream.raisedBuffer;
                count = stream.raisedLength;
            } else if (name == "Decoder::Decode") {
                pointer = m_message;
            }
            for (int i = 0; i < 3; ++i) {
                lines.push_back(pxtest::guardLine(name.c_str(), pointer, count, caught.code, caught.address));
            }
        }
        return lines;
    }

    pxtest::TempCurrentDirectory directory;  // for the update guard's dump
    pxtest::TestWindow window{kWidth, kHeight};
    ViewerStream stream;
    pxtest::ScreenDecoder decoder;

private:
    UpdateMessage m_update{};
    CopyRectMessage m_copy{};
    alignas(4) std::uint8_t m_controlRecord[32] = {};
    const void* m_message = nullptr;  // what the rectangle decoder's guard was handed
};

TEST_P(GuardedPath, EachGuardReportsTheFailureAndTheDecoderGoesOn) {
    const PathRow& row = GetParam();
    pxtest::LogCapture capture;
    const pxtest::RaisedException caught = pxtest::raisedException([&] { row.raise(*this); });
    EXPECT_EQ(caught.code, row.code);

    const std::vector<std::string> errors = capture.messages('E');
    std::vector<std::string> guardLines;
    for (const std::string& line : errors) {
        if (line.rfind("exception ", 0) == 0) guardLines.push_back(line);
    }
    EXPECT_EQ(guardLines, expectedGuardLines(caught));
    ASSERT_FALSE(errors.empty());
    const std::string first = row.firstLine != nullptr ? row.firstLine : "exception ";
    EXPECT_EQ(errors.front().rfind(first, 0), 0u) << errors.front();

    // A lock left held would hang the valid message below: looked at first.
    ASSERT_TRUE(pxtest::freeForAnotherThread(CanvasProbe::lock(*decoder->canvas())));
    stream.bytes.failAt(SIZE_MAX);
    stream.bytes.skipRest();
    const ControlMessage sync{{MSG_SYNC, 0, 0}};
    EXPECT_EQ(pxtest::raisedCode([&] { EXPECT_EQ(decoder->Decode(&sync), 0); }), 0u);
    decodeWholeCanvas(*decoder, stream.bytes);
    const Canvas& canvas = *decoder->canvas();
    EXPECT_EQ(canvasBytes(canvas), decodedByAFreshDecoder(row.encoding, canvas.Width(), row.depth, row.cacheSlots));
    EXPECT_TRUE(pxtest::freeForAnotherThread(CanvasProbe::lock(*decoder->canvas())));
}

Bytes le16(std::initializer_list<std::int64_t> values) { return sender::littleEndianFields(2, values); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

pxtest::UpdateBytes plainFrame(int extraBytes = 0) {
    return pxtest::updateBytes(sender::makePlainFrame(Bytes(std::size_t(kWidth * 4 * kHeight + extraBytes), 0x5A)));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, GuardedPath,
    testing::Values(
        PathRow{"SetOptionWhoseCanvasCallbackRaises", 'R', 32, 0,
                [](GuardedPath& v) { v.setOptionWithTheCallbackArmed(); }, kViewerCode, nullptr,
                {"DecoderImpl::SetOption"}},
        PathRow{"ControlMessageOfAnUnknownType", 'X', 32, 0, [](GuardedPath& v) { v.control(13); },
                PIXORA_E_INVALID_DATA, "inv.packet(13.0.0.0), last packet: 0", {"DecoderImpl::Decode"}},
        PathRow{"CopyRectangleFromAboveTheCanvas", 'X', 32, 0,
                [](GuardedPath& v) { v.copyRect(sender::makeCopyRect(0, 1, {RectHeader{0, 0, kWidth, 4}})); },
                PIXORA_E_INVALID_DATA, "Invalid rect(0, 0 ~ 16, 4)", {"Decoder::Decode", "DecoderImpl::Decode"}},
        PathRow{"PlainFrameLongerThanTheCanvas", 'X', 32, 0, [](GuardedPath& v) { v.update(plainFrame(4)); },
                PIXORA_E_INVALID_DATA, "Invalid frame length=516", {"Decoder::Decode", "DecoderImpl::Decode"}},
        PathRow{"PlainFrameWhoseReadFails", 'X', 32, 0,
                [](GuardedPath& v) {
                    v.stream.bytes.failAt(10);
                    v.update(plainFrame());
                },
                PIXORA_E_READ_FAILED, "pixora_stream->Read(", {"Decoder::Decode", "DecoderImpl::Decode"}},
        PathRow{"ViewerReadRaisingInAPlainFrame", 'X', 32, 0,
                [](GuardedPath& v) {
                    v.stream.raiseAtNextRead();
                    v.update(plainFrame());
                },
                kViewerCode, nullptr, {"stream_read", "Decoder::Decode", "DecoderImpl::Decode"}},
        PathRow{"ViewerReadRaisingInAnFlz2Rectangle", 'R', 32, 0,
                [](GuardedPath& v) {
                    v.stream.raiseAtNextRead();
                    v.update(pxtest::wholeCanvasMessages('R', kWidth, kHeight, 32)[0]);
                },
                kViewerCode, nullptr, {"stream_read", "DecoderImpl::Decode"}},
        // The chunk reads of the inflate stream call Read without a guard of their own.
        PathRow{"ViewerReadRaisingInAZipChunk", 'Z', 16, 0,
                [](GuardedPath& v) {
                    v.stream.raiseAtNextRead();
                    v.zipChunks(le16({0}));
                },
                kViewerCode, nullptr, {"DecoderImpl::Decode"}},
        PathRow{"ZipChunkThatDoesNotInflate", 'Z', 16, 0,
                [](GuardedPath& v) { v.zipChunks(le16({4}) + Bytes{0xFF, 0xFF, 0xFF, 0xFF}); },
                PIXORA_E_INFLATE_FAILED, "inflate return -3: ", {"DecoderImpl::Decode"}},
        PathRow{"TightImageOfANegativeLength", 'T', 24, 0,
                [](GuardedPath& v) {
                    v.update({UpdateMessage{{0, 0, 1}}, le16({0, 0, kWidth, kHeight}) + Bytes{0xFF, 0xFF, 0xFF, 0xFF}});
                },
                PIXORA_E_INVALID_DATA, "Invalid jpeg length=-1", {"DecoderImpl::Decode"}},
        // Tile-cache messages have no guard of their own; their reads do.
        PathRow{"ViewerReadRaisingInATileRecord", 'R', 32, 4,
                [](GuardedPath& v) {
                    v.stream.raiseAtNextRead();
                    v.tileCache(sender::makeTileCacheMessage(
                        CACHE_HIT, {sender::tileRecordFor(0, RectHeader{0, 0, 4, 4})}));
                },
                kViewerCode, nullptr, {"stream_read"}}),
    [](const testing::TestParamInfo<PathRow>& row) { return std::string(row.param.name); });

// The first option set runs inside Pixora_Create: a failure raised there
// takes the new screen decoder with it (on Windows through the unwind of the
// viewer's handler), after the guard's lines.
TEST(CreationFailure, TakesTheNewScreenDecoderWithIt) {
    pxtest::TestWindow window(kWidth, kHeight);
    ViewerStream stream;
    Pixora_SetCanvasCreateCallbak(&viewerCanvasCallback);
    g_callbackArmed = true;
    pxtest::LogCapture capture;
    const DecoderOptions options = screenOf('R', kWidth, 32, 0, &stream);
    IDecoder* created = nullptr;
    const pxtest::RaisedException caught =
        pxtest::raisedException([&] { created = Pixora_Create(&options, window); });
    Pixora_SetCanvasCreateCallbak(nullptr);
    EXPECT_EQ(caught.code, kViewerCode);
    EXPECT_EQ(created, nullptr);
    const std::vector<std::string> messages = capture.messages();
    const std::string guard = pxtest::guardLine("DecoderImpl::SetOption", nullptr, 0, caught.code, caught.address);
    const auto lastGuardLine = std::find(messages.rbegin(), messages.rend(), guard);
    ASSERT_NE(lastGuardLine, messages.rend());
    const auto destroyed = std::find(lastGuardLine.base(), messages.end(), "{ DecoderImpl::~DecoderImpl");
    ASSERT_NE(destroyed, messages.end());
    EXPECT_NE(std::find(destroyed, messages.end(), "canvas deleted"), messages.end());
    EXPECT_NE(std::find(destroyed, messages.end(), "stream deleted"), messages.end());
}

}  // namespace
