// One screen decoder driven as a viewer drives it: every message kind, the
// window's paint cycle, painting into other device contexts with stretch
// modes and world transforms, stretch, origin and invalidation, and option
// changes of encoding, depth, ratio and rotation between messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "posix/host.h"
#include "screen_keeper.h"

namespace {

using pxfuzz::Body;
using pxfuzz::FuzzInput;
using pxfuzz::Record;
using pxfuzz::Screen;
using pxfuzz::tolerateRaised;

constexpr char kEncodings[] = {'X', 'R', 'Z', 'T'};
constexpr std::int32_t kViewDepths[] = {8, 16, 24, 32, 15, 4, 1, 0};
constexpr std::int32_t kMaxReadAllSide = 4096;
constexpr std::uint32_t kSettableFlags = OPT_DECODER | OPT_VIEW_BPP | OPT_JPEG_QUALITY |
                                         OPT_CACHE | OPT_STRETCH | OPT_TILE_DECODER | OPT_CACHE_ALT;

// Device contexts to paint into beside the window's: memory DCs holding DIB
// sections of a few depths.
class PaintTargets {
public:
    PaintTargets() {
        constexpr WORD depths[] = {32, 24, 16, 8};
        for (std::size_t i = 0; i < std::size(depths); ++i) {
            struct {
                BITMAPINFOHEADER bmiHeader;
                RGBQUAD colours[256];
            } info{};
            for (int c = 0; c < 256; ++c) info.colours[c] = RGBQUAD{BYTE(c), BYTE(c * 3), BYTE(c * 7), 0};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = 97;
            info.bmiHeader.biHeight = i % 2 == 0 ? -61 : 61;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = depths[i];
            info.bmiHeader.biCompression = BI_RGB;
            info.bmiHeader.biClrUsed = depths[i] <= 8 ? 256 : 0;
            void* bits = nullptr;
            m_dcs[i] = CreateCompatibleDC(nullptr);
            m_bitmaps[i] = CreateDIBSection(m_dcs[i], reinterpret_cast<const BITMAPINFO*>(&info),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
            SelectObject(m_dcs[i], m_bitmaps[i]);
        }
    }
    HDC dc(std::size_t i) const { return m_dcs[i % std::size(m_dcs)]; }
    static constexpr std::size_t count = 4;

private:
    HDC m_dcs[count]{};
    HBITMAP m_bitmaps[count]{};
};

// The library logs a line per clip rectangle, some microseconds each under
// the sanitizers: counts drawn at random (half of them above 32767) made clip
// messages most of this target's time. Counts from kLargeClip on are sent as
// drawn, the others folded below kFoldedClip.
constexpr std::uint16_t kLargeClip = 0xF000;
constexpr std::uint16_t kFoldedClip = 512;

std::uint16_t clipCount(std::uint16_t drawn) {
    return drawn >= kLargeClip ? drawn : static_cast<std::uint16_t>(drawn % kFoldedClip);
}

RECT readRect(FuzzInput& in) {
    const std::int32_t left = in.s32();
    const std::int32_t top = in.s32();
    const std::int32_t right = in.s32();
    return RECT{left, top, right, in.s32()};
}

// A quarter turn, a mirror or a shift as the target's world transform, or none.
void setTransform(HDC dc, std::uint8_t choice, FuzzInput& in) {
    if ((choice & 8) == 0) {
        SetGraphicsMode(dc, GM_COMPATIBLE);
        return;
    }
    static constexpr float kTurns[][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1},
                                          {0, -1, 1, 0}, {-1, 0, 0, 1}, {1, 0, 0, -1},
                                          {2, 0, 0, 1}, {0.5f, 0, 0, 1}};
    const auto& m = kTurns[(choice >> 4) & 7];
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM transform{m[0], m[1], m[2], m[3], float(in.s16()), float(in.s16())};
    SetWorldTransform(dc, &transform);
}

void paintTo(Screen& screen, const PaintTargets& targets, FuzzInput& in) {
    const std::uint8_t choice = in.u8();
    const RECT destination = readRect(in);
    const RECT source = readRect(in);
    const bool wholeCanvas = (choice & 4) != 0;
    const bool windowDC = (choice & 3) == 3;
    HDC dc = windowDC ? GetDC(screen.window) : targets.dc(choice & 3);
    // A shrink that averages (HALFTONE) or combines (BLACKONWHITE,
    // WHITEONBLACK) reads every source row for every destination column: for
    // a canvas at the 16-bit limit 20 to 50 ms in a release build, beyond the
    // 2 s limit under the sanitizers. Such canvases are painted sampled.
    const std::int32_t longerSide =
        std::max<std::int32_t>(screen.canvas.header.biWidth, std::abs(screen.canvas.header.biHeight));
    // An invalid mode leaves the one the device context has.
    SetStretchBltMode(dc, in.u8() % 6);
    const int mode = GetStretchBltMode(dc);
    const bool readsEverySource = mode == HALFTONE || mode == BLACKONWHITE || mode == WHITEONBLACK;
    if (readsEverySource && longerSide > kMaxReadAllSide) SetStretchBltMode(dc, COLORONCOLOR);
    setTransform(dc, choice, in);
    screen.decoder->PaintTo(dc, &destination, wholeCanvas ? nullptr : &source);
    if (windowDC) {
        ReleaseDC(screen.window, dc);
    } else {
        SetGraphicsMode(dc, GM_ADVANCED);
        const XFORM identity{1, 0, 0, 1, 0, 0};
        SetWorldTransform(dc, &identity);
        SetGraphicsMode(dc, GM_COMPATIBLE);
    }
}

// An option change as a viewer makes it when the remote screen changes; the
// stream stays the screen's own.
void changeOptions(Screen& screen, const Record& record, FuzzInput& in) {
    DecoderOptions options = screen.options;
    options.flags = (in.u16() & kSettableFlags) | OPT_STREAM;
    options.encoding = kEncodings[record.param % std::size(kEncodings)];
    options.viewBpp = kViewDepths[record.count % std::size(kViewDepths)];
    options.hostBpp = kViewDepths[(record.count >> 4) % std::size(kViewDepths)];
    options.cacheCount = in.u8() % 40;
    options.serverRatio.numerator = in.u8() % 5;
    options.serverRatio.denominator = in.u8() % 5;
    options.deskRotate = in.u8();
    options.jpegQualityA = in.u8();
    options.jpegQualityB = in.u8();
    options.stream.pointer = &screen.stream;
    pxfuzz::ScreenKeeper::setOption(screen, options);
}

// Messages that change what the options set (rotation, options, the tile
// cache) unsettle the screen, so that the next input sets them again.
void play(Screen& screen, const PaintTargets& targets, std::uint8_t kind, const Record& record,
          const Body& body) {
    IDecoder& decoder = *screen.decoder;
    const MessageHeader header{record.type, record.param, record.count};
    FuzzInput values(body.bytes);
    screen.stream.setBody(body);
    switch (kind % 24) {
    case 0: case 1: case 2: case 3: {
        const UpdateMessage update{header};
        tolerateRaised([&] { decoder.Decode(&update); });
        break;
    }
    case 4: case 5: {
        const CopyRectMessage copy{header};
        tolerateRaised([&] { decoder.Decode(&copy); });
        break;
    }
    case 6: {
        const TileCacheMessage tiles{{record.type, record.param % 2 == 0 ? CACHE_HIT : CACHE_ADD,
                                      record.count}};
        tolerateRaised([&] { decoder.Decode(&tiles); });
        break;
    }
    case 7: {
        const TileCacheMessage tiles{header};
        tolerateRaised([&] { decoder.Decode(&tiles); });
        pxfuzz::removeDumpFiles();
        break;
    }
    case 8: pxfuzz::sendControl(decoder, {MSG_PALETTE, record.param, record.count}, body); break;
    case 9: pxfuzz::sendControl(decoder, {MSG_CLIP, record.param, clipCount(record.count)}, body); break;
    case 10: pxfuzz::sendControl(decoder, {MSG_SYNC, record.param, record.count}, body); break;
    case 11: pxfuzz::sendControl(decoder, {MSG_ENABLE3D, record.param, record.count}, body); break;
    case 12:
        pxfuzz::sendControl(decoder, {MSG_ROTATE, record.param, record.count}, body);
        screen.settled = false;
        break;
    case 13:
        pxfuzz::sendControl(decoder, record, body);
        if (record.type == MSG_ROTATE) screen.settled = false;
        break;
    case 14:
        pxhost::runMessageLoopOnce();
        decoder.Paint();
        break;
    case 15: paintTo(screen, targets, values); break;
    case 16: {
        const std::int32_t xNum = values.s32();
        const std::int32_t xDen = values.s32();
        const std::int32_t yNum = values.s32();
        decoder.SetStretchRatio(xNum, xDen, yNum, values.s32());
        break;
    }
    case 17: {
        const std::int32_t x = values.s32();
        decoder.SetOrigin(x, values.s32());
        break;
    }
    case 18: {
        const RECT rect = readRect(values);
        decoder.Invalidate(&rect);
        break;
    }
    case 19:
        changeOptions(screen, record, values);
        screen.settled = false;
        break;
    case 20: {
        HDC dc = GetDC(screen.window);
        decoder.CopyFromDC(dc, readRect(values));
        ReleaseDC(screen.window, dc);
        break;
    }
    case 21: {
        const CursorShapeMessage cursor{header};
        decoder.Decode(&cursor, values.u32());
        decoder.GetCanvasInformation();
        decoder.GetOption();
        std::int32_t x[2];
        std::int32_t y[2];
        decoder.GetStretchRatio(x, y);
        break;
    }
    case 22:
        pxfuzz::snapshotRoundTrip(decoder);
        screen.settled = false;
        break;
    default:
        decoder.ReservedBeforeDecode(values.u32());
        decoder.ReservedAfterDecode(values.u32());
        decoder.SetViewport(values.u32());
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pxfuzz::ScreenKeeper keeper(true);
    static const PaintTargets targets;
    FuzzInput in(data, size);
    if (in.remaining() < pxfuzz::kScreenBytes + 1) return 0;
    const char encoding = kEncodings[in.u8() % std::size(kEncodings)];
    const auto playOne = [&](Screen& screen, std::uint8_t kind, const Record& record, const Body& body) {
        play(screen, targets, kind, record, body);
    };
    if (keeper.playMessages(pxfuzz::readScreenChoice(in, encoding), in, playOne) != nullptr) {
        pxhost::runMessageLoopOnce();
    }
    return 0;
}
