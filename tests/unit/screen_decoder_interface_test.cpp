#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/DecorderThread.h"
#include "raised_code.h"
#include "screen_decoder.h"
#include "test_window.h"

namespace {

using pxtest::ByteStream;
using pxtest::screenDecoderLines;
using pxtest::LogCapture;

template <class Message>
const Message* message(const std::vector<std::uint8_t>& record) {
    return reinterpret_cast<const Message*>(record.data());
}

TEST(ScreenDecoderWithoutCanvas, AnswersZeroAndTouchesNothing) {
    LogCapture capture;
    DecoderImpl decoder(nullptr);
    const CanvasInformation information = decoder.GetCanvasInformation();
    const std::vector<std::uint8_t> zero(sizeof information);
    EXPECT_EQ(std::memcmp(&information, zero.data(), sizeof information), 0);
    EXPECT_EQ(decoder.SetStretchRatio(1, 2, 1, 2), 0);
    std::int32_t x[2] = {7, 7};
    std::int32_t y[2] = {7, 7};
    EXPECT_EQ(decoder.GetStretchRatio(x, y), 0);
    EXPECT_EQ((std::vector<int>{x[0], x[1], y[0], y[1]}), (std::vector<int>{7, 7, 7, 7}));
    RECT destination{0, 0, 4, 4};
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(decoder.PaintTo(memory, &destination, nullptr), 0);
    decoder.CopyFromDC(memory, destination);
    DeleteDC(memory);
    decoder.SetOrigin(1, 1);
    decoder.Paint();
    EXPECT_EQ(decoder.canvas(), nullptr);
    EXPECT_EQ(screenDecoderLines(capture), (std::vector<std::string>{
                                     "V { DecoderImpl::DecoderImpl", "V } DecoderImpl::DecoderImpl",
                                     "V { DecoderImpl::GetCanvasInformation",
                                     "V } DecoderImpl::GetCanvasInformation"}));
}

// What a message needs and does not find is refused with its line and the
// invalid-state code before any of its body is read.
TEST(ScreenDecoderWithoutCanvas, MessagesRaiseTheInvalidStateCodeWithTheirLine) {
    ByteStream stream;
    stream.append({0xFF, 0xFF, 0xFF, 0xFF});
    DecoderImpl decoder(nullptr);
    LogCapture capture;
    const std::vector<std::uint8_t> update{'X', 4, 0, 0};
    const std::vector<std::uint8_t> copy{0, 0, 1, 0};
    const std::vector<std::uint8_t> tiles{0, CACHE_HIT, 1, 0};
    const std::vector<std::uint8_t> palette{MSG_PALETTE, 0, 1, 0, 1, 2, 3, 0};
    const std::vector<std::uint8_t> clip{MSG_CLIP, 0, 1, 0, 0, 0, 0, 0, 2, 0, 2, 0};
    const std::vector<std::uint8_t> rotate{MSG_ROTATE, 1, 0, 0};
    EXPECT_EQ(pxtest::raisedCode([&] { decoder.Decode(message<UpdateMessage>(update)); }),
              PIXORA_E_INVALID_STATE);
    EXPECT_EQ(pxtest::raisedCode([&] { decoder.Decode(message<CopyRectMessage>(copy)); }),
              PIXORA_E_INVALID_STATE);
    EXPECT_EQ(pxtest::raisedCode([&] { decoder.Decode(message<TileCacheMessage>(tiles)); }),
              PIXORA_E_INVALID_STATE);
    for (const auto* control : {&palette, &clip, &rotate}) {
        EXPECT_EQ(pxtest::raisedCode([&] { decoder.Decode(message<ControlMessage>(*control)); }),
                  PIXORA_E_INVALID_STATE);
    }
    const RECT rect{0, 0, 2, 2};
    decoder.Invalidate(&rect);
    const auto lines = screenDecoderLines(capture);
    for (const char* line : {"E update message refused: no canvas",
                             "E copy-rectangle message refused: no canvas",
                             "E tile-cache message refused: no canvas",
                             "E palette message refused: no canvas",
                             "E clip message refused: no canvas",
                             "E rotate message refused: no canvas"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(stream.reads(), 0);
}

class FailedSetOption : public ::testing::Test {
protected:
    void SetUp() override {
        m_options = pxtest::screenOptions('X', 8, 8, 32, 32, &m_stream);
        m_decoder = pxtest::createScreenDecoder(m_options, m_window);
        ASSERT_NE(m_decoder, nullptr);
    }

    // A plain frame of the whole canvas, its bytes counting up from seed.
    std::vector<std::uint8_t> frameAfter(std::uint8_t seed) {
        std::vector<std::uint8_t> pixels(8 * 8 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(seed + i);
        }
        m_stream.append(pixels);
        return pixels;
    }

    std::vector<std::uint8_t> canvasBytes() const {
        const Canvas& canvas = *m_decoder->canvas();
        return {canvas.layout().bits, canvas.layout().bits + 8 * 8 * 4};
    }

    pxtest::TestWindow m_window{8, 8};
    ByteStream m_stream;
    DecoderOptions m_options{};
    pxtest::ScreenDecoder m_decoder;
    const std::vector<std::uint8_t> m_frame{'X', 0, 1, 0};  // 256 bytes
};

// Refusals that build nothing leave every object usable: messages decode.
TEST_F(FailedSetOption, ThatTouchesNothingLeavesDecodingWorking) {
    DecoderOptions noRatio = m_options;
    noRatio.flags = OPT_STRETCH;
    noRatio.serverRatio = {1, 0, {0, 0}};
    ASSERT_EQ(m_decoder->SetOption(&noRatio), 0);
    const auto pixels = frameAfter(1);
    m_decoder->Decode(message<UpdateMessage>(m_frame));
    EXPECT_EQ(m_stream.remaining(), 0u);
    EXPECT_EQ(canvasBytes(), pixels);
}

// Without the rectangle decoder the update is refused unread, and the viewer
// hears of it; the stream stays where the next message starts.
TEST_F(FailedSetOption, WithoutRectangleDecoderRaisesAndReadsNothing) {
    DecoderOptions letter = m_options;
    letter.flags = OPT_DECODER;
    letter.encoding = 'J';
    ASSERT_EQ(m_decoder->SetOption(&letter), 0);
    const auto pixels = frameAfter(1);
    LogCapture capture;
    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder->Decode(message<UpdateMessage>(m_frame)); }),
              PIXORA_E_INVALID_STATE);
    EXPECT_EQ(m_stream.position(), 0u);
    const auto lines = screenDecoderLines(capture);
    EXPECT_EQ(lines.front(), "E update message refused: no rectangle decoder");

    ASSERT_EQ(m_decoder->SetOption(&m_options), 1);
    m_decoder->Decode(message<UpdateMessage>(m_frame));
    EXPECT_EQ(canvasBytes(), pixels);
}

// A view depth the rectangle decoder refuses leaves it with buffers for the
// old depth under a canvas of the new one: updates are refused, messages
// that need no decoder buffers still work.
TEST_F(FailedSetOption, RectangleDecoderWithoutBuffersForTheCanvasRefusesUpdates) {
    DecoderOptions zip = pxtest::screenOptions('Z', 8, 8, 16, 16, &m_stream);
    ASSERT_EQ(m_decoder->SetOption(&zip), 1);
    DecoderOptions deeper = zip;
    deeper.flags = OPT_VIEW_BPP;
    deeper.viewBpp = 24;
    ASSERT_EQ(m_decoder->SetOption(&deeper), 0);
    ASSERT_EQ(m_decoder->canvas()->layout().bitDepth, 24);
    LogCapture capture;
    const std::vector<std::uint8_t> update{'Z', 0, 1, 0};
    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder->Decode(message<UpdateMessage>(update)); }),
              PIXORA_E_INVALID_STATE);
    EXPECT_EQ(screenDecoderLines(capture).front(),
              "E update message refused: no rectangle decoder buffers for the canvas");
    m_stream.append({0, 0, 0, 0});
    const std::vector<std::uint8_t> copy{0, 0, 0, 0};
    m_decoder->Decode(message<CopyRectMessage>(copy));
    EXPECT_EQ(m_stream.remaining(), 0u);
}

// A canvas whose surface could not be rebuilt has no pixels to decode into:
// updates are refused unread, not blamed on their data after a rectangle
// header was taken.
TEST_F(FailedSetOption, CanvasWithoutSurfaceRefusesUpdatesUnread) {
    DecoderOptions flz = pxtest::screenOptions('R', 8, 8, 32, 32, &m_stream);
    ASSERT_EQ(m_decoder->SetOption(&flz), 1);
    DecoderOptions empty = flz;
    empty.flags = 0;
    empty.screenRect = {0, 0, 0, 8};
    ASSERT_EQ(m_decoder->SetOption(&empty), 0);
    ASSERT_FALSE(m_decoder->canvas()->HasSurface());
    m_stream.append({0, 0, 0, 0, 8, 0, 8, 0});
    LogCapture capture;
    const std::vector<std::uint8_t> update{'R', 0, 1, 0};
    EXPECT_EQ(pxtest::raisedCode([&] { m_decoder->Decode(message<UpdateMessage>(update)); }),
              PIXORA_E_INVALID_STATE);
    EXPECT_EQ(m_stream.position(), 0u);
    EXPECT_EQ(screenDecoderLines(capture).front(), "E update message refused: no canvas surface");
}

class ScreenDecoderInterface : public ::testing::Test {
protected:
    void SetUp() override {
        DecoderOptions options = pxtest::screenOptions('X', 8, 4, 32, 32, &m_stream);
        m_decoder = pxtest::createScreenDecoder(options, m_window);
        ASSERT_NE(m_decoder, nullptr);
        m_capture.clear();
    }

    pxtest::TestWindow m_window{16, 16};
    ByteStream m_stream;
    pxtest::ScreenDecoder m_decoder;
    LogCapture m_capture;
};

TEST_F(ScreenDecoderInterface, CanvasInformationIsTheDeviceContextAndTheHeader) {
    const CanvasInformation information = m_decoder->GetCanvasInformation();
    const Canvas& canvas = *m_decoder->canvas();
    EXPECT_EQ(information.dc, CanvasProbe::bmpDC(canvas).Handle());
    EXPECT_EQ(std::memcmp(&information.header, &CanvasProbe::bmi(canvas).bmiHeader, sizeof information.header),
              0);
    EXPECT_EQ(information.header.biWidth, 8);
    EXPECT_EQ(information.header.biHeight, -4);
    EXPECT_EQ(information.header.biBitCount, 32);
}

TEST_F(ScreenDecoderInterface, NegativeOriginLeavesItsCoordinate) {
    m_decoder->SetOrigin(3, 4);
    m_decoder->SetOrigin(-1, 5);
    EXPECT_EQ(CanvasProbe::origin(*m_decoder->canvas()).x, 3);
    EXPECT_EQ(CanvasProbe::origin(*m_decoder->canvas()).y, 5);
    m_decoder->SetOrigin(6, -2);
    EXPECT_EQ(CanvasProbe::origin(*m_decoder->canvas()).x, 6);
    EXPECT_EQ(CanvasProbe::origin(*m_decoder->canvas()).y, 5);
}

TEST_F(ScreenDecoderInterface, StretchRatioRoundTrip) {
    EXPECT_EQ(m_decoder->SetStretchRatio(2, 4, 3, 1), 1);
    std::int32_t x[2] = {};
    std::int32_t y[2] = {};
    EXPECT_EQ(m_decoder->GetStretchRatio(x, y), 1);
    EXPECT_EQ((std::vector<int>{x[0], x[1], y[0], y[1]}), (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(ScreenDecoderInterface, PaintToStretchesTheCanvasIntoTheTarget) {
    const Canvas& canvas = *m_decoder->canvas();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint32_t value = 0x010101u * static_cast<std::uint32_t>(16 * y + x);
            std::memcpy(canvas.layout().bits + y * canvas.layout().stride + 4 * x, &value, 4);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(target, bitmap);
    const RECT destination{0, 0, 4, 2};
    const RECT source{2, 1, 6, 3};
    EXPECT_EQ(m_decoder->PaintTo(target, &destination, &source), 1);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    EXPECT_EQ((std::vector<std::uint32_t>(pixels, pixels + 8)),
              (std::vector<std::uint32_t>{0x121212, 0x131313, 0x141414, 0x151515, 0x222222,
                                          0x232323, 0x242424, 0x252525}));
    EXPECT_EQ(m_decoder->PaintTo(nullptr, &destination, nullptr), 0);
    SelectObject(target, old);
    DeleteDC(target);
    DeleteObject(bitmap);
}

TEST_F(ScreenDecoderInterface, CursorShapeMessageIsRefusedUnread) {
    m_stream.append({1, 2, 3, 4});
    const std::vector<std::uint8_t> record{9, 0, 1, 0};
    EXPECT_EQ(m_decoder->Decode(message<CursorShapeMessage>(record), 7), 0);
    EXPECT_EQ(screenDecoderLines(m_capture),
              (std::vector<std::string>{"V { DecoderImpl::Decode",
                                        "E Mobile isn't support pixoraCursorMsg.",
                                        "V } DecoderImpl::Decode"}));
    EXPECT_EQ(m_stream.reads(), 0);
}

TEST_F(ScreenDecoderInterface, ViewportAndReservedSlotsChangeNothing) {
    const DecoderOptions before = m_decoder->GetOption();
    EXPECT_EQ(m_decoder->SetViewport(0xFFFFFFFF), 1);
    m_decoder->ReservedBeforeDecode(0x12345678);
    m_decoder->ReservedAfterDecode(0x12345678);
    const DecoderOptions after = m_decoder->GetOption();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(m_stream.reads(), 0);
    EXPECT_EQ(screenDecoderLines(m_capture), (std::vector<std::string>{"V { DecoderImpl::SetViewport",
                                                             "V } DecoderImpl::SetViewport"}));
}

}  // namespace
