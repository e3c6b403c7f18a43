#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_callback_recorder.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/DecorderThread.h"
#include "pixora/palette.h"
#include "raised_code.h"
#include "screen_decoder.h"
#include "test_allocator.h"
#include "test_window.h"

namespace {

using pxtest::ByteStream;
using pxtest::linesFrom;
using pxtest::LogCapture;
using pxtest::pointerText;
using pxtest::screenOptions;
using pxtest::withTileCache;

// The packed record's pointer, by value: a reference to it would be misaligned.
IPayloadStream* storedStream(IDecoder& decoder) { return decoder.GetOption().stream.pointer; }

std::vector<std::string> ownLines(const LogCapture& capture) {
    return linesFrom(capture, {"DecorderThread.cpp", "Pixora.cpp"});
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The colour table of the canvas's surface, as GDI holds it.
std::vector<RGBQUAD> colourTable(IDecoder& decoder) {
    std::vector<RGBQUAD> table(256);
    table.resize(GetDIBColorTable(decoder.GetCanvasInformation().dc, 0, 256, table.data()));
    return table;
}

std::vector<RGBQUAD> standardPalette(int bits) {
    PALETTEENTRY palette[256] = {};
    DefaultPalette(bits, palette);
    PaletteToRgbQuad(palette, 256);
    std::vector<RGBQUAD> table(256);
    std::memcpy(table.data(), palette, sizeof palette);
    return table;
}

bool sameTable(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0;
}

class ScreenDecoderOptions : public ::testing::Test {
protected:
    void TearDown() override { Pixora_SetInitRotate(0); }

    pxtest::TestWindow m_window{16, 16};
    ByteStream m_stream;
    LogCapture m_capture;
};

TEST_F(ScreenDecoderOptions, FirstSetOptionBuildsEverythingWithItsLines) {
    DecoderOptions options = screenOptions('X', 64, 32, 32, 32, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(ownLines(m_capture),
              (std::vector<std::string>{
                  "V { Pixora_Create",
                  "V { DecoderImpl::DecoderImpl",
                  "V } DecoderImpl::DecoderImpl",
                  "D enter DecoderImpl::SetOption",
                  "I rotate=0(s_i0Rotate=0, deskRotate=0",
                  "V { DecoderImpl::initObjects",
                  "D r0: 64 x 32 -> rotation:0",
                  "I ratio server size: (64x32)->(64x32), rot: 0, ratio:1.0%",
                  "I host-bpp(0->32), view-bpp(0->32), res(0x0->64x32), rotate: 0",
                  "D viewbpp(1), res(1) handled",
                  "D <<<< decoder init(X)",
                  "D >>>> decoder init(X)",
                  "D enter viewbpp init",
                  "D exit viewbpp init",
                  "I init objects(X) ok",
                  "V } DecoderImpl::initObjects",
                  "D exit DecoderImpl::SetOption, result=1",
                  "V } Pixora_Create",
              }));
    const DecoderImpl& screen = *decoder;
    ASSERT_NE(screen.canvas(), nullptr);
    EXPECT_EQ(screen.canvas()->Width(), 64);
    EXPECT_EQ(screen.canvas()->Height(), 32);
    EXPECT_EQ(screen.canvas()->layout().bitDepth, 32);
    EXPECT_EQ(CanvasProbe::rotate(*screen.canvas()), 0);
    EXPECT_NE(screen.reader(), nullptr);
    EXPECT_EQ(screen.tileCache(), nullptr);
    EXPECT_EQ(screen.tileDecoder(), nullptr);
    ASSERT_NE(screen.decoder(), nullptr);
    EXPECT_EQ(screen.decoder()->m_canvas, screen.canvas());
    EXPECT_EQ(screen.decoder()->m_stream, &m_stream);
}

TEST_F(ScreenDecoderOptions, StoredOptionsHoldOnlyWhatWasCommitted) {
    DecoderOptions options = screenOptions('X', 64, 32, 16, 32, &m_stream);
    options.flags |= OPT_CACHE | OPT_JPEG_QUALITY;
    options.cacheCount = 3;
    options.jpegQualityA = 70;
    options.jpegQualityB = 50;
    options.serverRatio = {1, 1, {7, 9}};
    options.deskRotate = 2;
    options.reserved0 = 0xAAAAAAAA;
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    DecoderOptions expected{};
    expected.encoding = 'X';
    expected.viewBpp = 16;
    expected.hostBpp = 32;
    expected.jpegQualityA = 70;
    expected.jpegQualityB = 50;
    expected.cacheCount = 3;
    expected.serverRatio = {1, 1, {7, 9}};
    expected.stream.pointer = &m_stream;
    const DecoderOptions stored = decoder->GetOption();
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof expected), 0);
}

TEST_F(ScreenDecoderOptions, CreateTakesTheStreamWithoutOptStreamAndKeepsTheCallersRecord) {
    DecoderOptions options = screenOptions('X', 8, 8, 32, 32, &m_stream);
    options.flags &= ~OPT_STREAM;
    const DecoderOptions before = options;
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0);
    EXPECT_EQ(storedStream(*decoder->asInterface()), &m_stream);
    EXPECT_EQ(decoder->decoder()->m_stream, &m_stream);
}

TEST_F(ScreenDecoderOptions, ReinitialisingOnlyTheHostDepthClearsAndInstallsTheStandardPalette) {
    DecoderOptions options = screenOptions('X', 8, 4, 8, 8, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    const Canvas* canvas = decoder->canvas();
    const Decoder* rectangleDecoder = decoder->decoder();
    std::memset(canvas->layout().bits, 0x5A, static_cast<std::size_t>(canvas->layout().stride) * 4);
    // A palette message of the remote side replaces the first colours.
    std::uint8_t palette[12] = {MSG_PALETTE, 0, 2, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    decoder->Decode(reinterpret_cast<const ControlMessage*>(palette));
    ASSERT_FALSE(sameTable(colourTable(*decoder->asInterface()), standardPalette(8)));

    pxtest::CanvasCallbackRecorder recorder;
    Pixora_SetCanvasCreateCallbak(recorder.callback());
    m_capture.clear();
    options.flags = 0;
    options.hostBpp = 16;
    ASSERT_EQ(decoder->SetOption(&options), 1);
    Pixora_SetCanvasCreateCallbak(nullptr);

    const auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "I host-bpp(8->16), view-bpp(8->8), res(8x4->8x4), rotate: 0"));
    EXPECT_TRUE(contains(lines, "D FillRegion"));
    EXPECT_TRUE(contains(lines, "D enter palette init"));
    EXPECT_TRUE(contains(lines, "D exit palette done"));
    EXPECT_FALSE(contains(lines, "D viewbpp(0), res(0) handled"));
    EXPECT_FALSE(contains(lines, "D <<<< decoder init(X)"));
    EXPECT_FALSE(contains(lines, "D enter viewbpp init"));
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(decoder->canvas(), canvas);
    EXPECT_EQ(decoder->decoder(), rectangleDecoder);
    const std::vector<RGBQUAD> table = colourTable(*decoder->asInterface());
    EXPECT_TRUE(sameTable(table, standardPalette(8)));
    for (int i = 0; i < canvas->layout().stride * 4; ++i) {
        const RGBQUAD colour = table[canvas->layout().bits[i]];
        ASSERT_EQ(colour.rgbRed | colour.rgbGreen | colour.rgbBlue, 0) << i;
    }
    EXPECT_EQ(decoder->GetOption().hostBpp, 16);
}

struct ServerStretchCase {
    std::int32_t numerator;
    std::int32_t denominator;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    std::int32_t canvasWidth;
    std::int32_t canvasHeight;
    const char* ratioLine;
    std::int32_t tileSide;
};

class ServerStretch : public ScreenDecoderOptions,
                      public ::testing::WithParamInterface<ServerStretchCase> {};

TEST_P(ServerStretch, SizesTheCanvasAndTheTiles) {
    const ServerStretchCase& c = GetParam();
    DecoderOptions options =
        withTileCache(screenOptions('X', c.screenWidth, c.screenHeight, 8, 8, &m_stream), 4);
    options.serverRatio = {c.numerator, c.denominator, {0, 0}};
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->canvas()->Width(), c.canvasWidth);
    EXPECT_EQ(decoder->canvas()->Height(), c.canvasHeight);
    ASSERT_NE(decoder->tileCache(), nullptr);
    EXPECT_EQ(decoder->tileCache()->tileSide(), c.tileSide);
    const auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, std::string("I ") + c.ratioLine));
    EXPECT_TRUE(contains(lines, "I new cache: cnt.4-<server side stretch> created"));
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, ServerStretch,
    ::testing::Values(
        ServerStretchCase{1, 2, 1920, 1080, 960, 540,
                          "ratio server size: (1920x1080)->(960x540), rot: 0, ratio:0.5%", 32},
        // 666.67 + 0.5 truncated; 66 percent.
        ServerStretchCase{2, 3, 1000, 1000, 667, 667,
                          "ratio server size: (1000x1000)->(667x667), rot: 0, ratio:0.7%", 42},
        ServerStretchCase{1, 1, 30, 20, 30, 20,
                          "ratio server size: (30x20)->(30x20), rot: 0, ratio:1.0%", 64},
        // 54 x 7/12 is 31.5: in single precision the ratio falls just short, so
        // 31, where exact or double arithmetic gives 32; 58 percent.
        ServerStretchCase{7, 12, 54, 54, 31, 31,
                          "ratio server size: (54x54)->(31x31), rot: 0, ratio:0.6%", 37}));

TEST_F(ScreenDecoderOptions, CacheOptionsTakeTheRecordsOwnFraction) {
    DecoderOptions options = screenOptions('X', 40, 20, 8, 8, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);

    // Denominator 0 under OPT_CACHE: 100 percent, the canvas keeps the stored 1/1.
    DecoderOptions cache{};
    cache.flags = OPT_CACHE_ALT;
    cache.hostBpp = 8;
    cache.viewBpp = 8;
    cache.cacheCount = 5;
    cache.serverRatio = {3, 0, {0, 0}};
    cache.screenRect = {0, 0, 40, 20};
    m_capture.clear();
    ASSERT_EQ(decoder->SetOption(&cache), 1);
    ASSERT_NE(decoder->tileCache(), nullptr);
    EXPECT_EQ(decoder->tileCache()->tileSide(), 64);
    EXPECT_EQ(decoder->tileCache()->count(), 5);
    EXPECT_EQ(decoder->canvas()->Width(), 40);
    EXPECT_EQ(decoder->decoder()->m_tileCache, decoder->tileCache());
    auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "D enter cache init"));
    EXPECT_TRUE(contains(lines, "I new cache: cnt.5-<server side stretch> created"));
    EXPECT_TRUE(contains(lines, "D exit cache init"));
    EXPECT_EQ(decoder->GetOption().cacheCount, 5);
    EXPECT_EQ(decoder->GetOption().serverRatio.denominator, 1);

    // Count 0 removes the cache.
    cache.flags = OPT_CACHE;
    cache.cacheCount = 0;
    m_capture.clear();
    ASSERT_EQ(decoder->SetOption(&cache), 1);
    EXPECT_EQ(decoder->tileCache(), nullptr);
    EXPECT_EQ(decoder->decoder()->m_tileCache, nullptr);
    lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "D enter cache init"));
    EXPECT_TRUE(contains(lines, "D exit cache init"));
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("new cache"), std::string::npos) << line;
    }
}

// A server ratio above 1 would make tiles larger than the canvas (8128
// pixels at 127/1, a 2 GB store for a 254 x 254 canvas).
TEST_F(ScreenDecoderOptions, TileSideIsNeverLargerThanTheCanvas) {
    DecoderOptions options = withTileCache(screenOptions('X', 2, 2, 32, 32, &m_stream), 1);
    options.serverRatio = {127, 1, {0, 0}};
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->canvas()->Width(), 254);
    ASSERT_NE(decoder->tileCache(), nullptr);
    EXPECT_EQ(decoder->tileCache()->tileSide(), 254);
    EXPECT_EQ(decoder->GetCacheState(nullptr, 0), 254 * 254 * 4 + 8);
}

TEST_F(ScreenDecoderOptions, ZeroPercentCacheSaysNoStretch) {
    DecoderOptions options = withTileCache(screenOptions('X', 40, 20, 8, 8, &m_stream), 2);
    options.serverRatio = {1, 200, {0, 0}};
    options.screenRect = {0, 0, 4000, 2000};
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(contains(ownLines(m_capture), "I new cache: cnt.2 created"));
}

struct RotationCase {
    std::int32_t deskRotate;
    std::int32_t initRotate;
    std::int32_t rotation;
};

class RotationSum : public ScreenDecoderOptions,
                    public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationSum, IsTheLowTwoBits) {
    const RotationCase& c = GetParam();
    Pixora_SetInitRotate(c.initRotate);
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    options.deskRotate = c.deskRotate;
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(CanvasProbe::rotate(*decoder->canvas()), c.rotation);
    const std::string line = "I rotate=" + std::to_string(c.rotation) +
                             "(s_i0Rotate=" + std::to_string(c.initRotate) +
                             ", deskRotate=" + std::to_string(c.deskRotate);
    EXPECT_TRUE(contains(ownLines(m_capture), line));
}

INSTANTIATE_TEST_SUITE_P(Sums, RotationSum,
                         ::testing::Values(RotationCase{3, 2, 1}, RotationCase{3, 1, 0},
                                           RotationCase{-1, 0, 3}, RotationCase{0, 0, 0},
                                           RotationCase{INT_MAX, 1, 0}));

struct RefusedCase {
    const char* name;
    void (*change)(DecoderOptions&);
    std::string line;  // the level-4 line that says why
};

class RefusedFirstSet : public ScreenDecoderOptions,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFirstSet, CreatesNothing) {
    DecoderOptions options = screenOptions('X', 64, 32, 32, 32, &m_stream);
    GetParam().change(options);
    EXPECT_EQ(Pixora_Create(&options, m_window), nullptr);
    const auto lines = ownLines(m_capture);
    std::string line = GetParam().line;
    const std::size_t window = line.find("WINDOW");
    if (window != std::string::npos) {
        line.replace(window, 6, pointerText(m_window.handle()));
    }
    EXPECT_TRUE(contains(lines, "E " + line));
    EXPECT_TRUE(contains(lines, "D exit DecoderImpl::SetOption, result=0"));
    EXPECT_TRUE(contains(lines, "V { DecoderImpl::~DecoderImpl"));
    EXPECT_EQ(lines.back(), "V } Pixora_Create");
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedFirstSet,
    ::testing::Values(RefusedCase{"NoDecoder", [](DecoderOptions& o) { o.flags &= ~OPT_DECODER; },
                                  "no decoder to keep: flags 0x62"},
                      RefusedCase{"NoStretch", [](DecoderOptions& o) { o.flags &= ~OPT_STRETCH; },
                                  "server ratio 0/0: no canvas size"},
                      RefusedCase{"ZeroDenominator",
                                  [](DecoderOptions& o) {
                                      o.serverRatio = {1, 0, {0, 0}};
                                  },
                                  "server ratio 1/0: no canvas size"},
                      RefusedCase{"LetterJ", [](DecoderOptions& o) { o.encoding = 'J'; },
                                  pointerText(nullptr) + "->CreateBuffer(24)"},
                      RefusedCase{"LetterS", [](DecoderOptions& o) { o.encoding = 'S'; },
                                  pointerText(nullptr) + "->CreateBuffer(32)"},
                      RefusedCase{"EmptyScreen",
                                  [](DecoderOptions& o) {
                                      o.screenRect = {5, 0, 5, 32};
                                  },
                                  "canvas create(0, 32, 32, WINDOW)"},
                      // A size no canvas can have is refused, not converted out of range.
                      RefusedCase{"HugeRatio",
                                  [](DecoderOptions& o) {
                                      o.serverRatio = {INT_MAX, 1, {0, 0}};
                                  },
                                  "canvas create(0, 0, 32, WINDOW)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ScreenDecoderOptions, FailedSetOptionKeepsTheOldOptionsButTheQualities) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    const DecoderOptions before = decoder->GetOption();

    DecoderOptions change = options;
    change.flags = OPT_DECODER | OPT_JPEG_QUALITY | OPT_VIEW_BPP;
    change.encoding = 'J';
    change.hostBpp = 16;
    change.jpegQualityA = 80;
    change.jpegQualityB = 60;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&change), 0);

    DecoderOptions expected = before;
    expected.jpegQualityA = 80;
    expected.jpegQualityB = 60;
    const DecoderOptions after = decoder->GetOption();
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof expected), 0);
    EXPECT_TRUE(contains(ownLines(m_capture), "E " + pointerText(nullptr) + "->CreateBuffer(24)"));
    EXPECT_TRUE(contains(ownLines(m_capture), "D exit DecoderImpl::SetOption, result=0"));
    EXPECT_EQ(decoder->decoder(), nullptr);

    // Without a rectangle decoder, a record that asks for none is refused too.
    change.flags = 0;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&change), 0);
    EXPECT_TRUE(contains(ownLines(m_capture), "E no decoder to keep: flags 0x0"));
}

// The refusals of a record that gives no canvas size or no decoder come
// after the tile decoder and the qualities, which are kept as after any
// other failure.
TEST_F(ScreenDecoderOptions, RefusedRecordStillTakesTheTileDecoderAndQualities) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    DecoderOptions refused = options;
    refused.flags = OPT_STRETCH | OPT_TILE_DECODER | OPT_JPEG_QUALITY;
    refused.serverRatio = {1, 0, {0, 0}};
    refused.jpegQualityA = 70;
    refused.jpegQualityB = 50;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&refused), 0);
    EXPECT_TRUE(contains(ownLines(m_capture), "E server ratio 1/0: no canvas size"));
    EXPECT_EQ(decoder->GetOption().jpegQualityA, 70);
    EXPECT_EQ(decoder->GetOption().jpegQualityB, 50);
    ASSERT_NE(decoder->tileDecoder(), nullptr);
    EXPECT_EQ(decoder->tileDecoder()->handle->qualityA(), 70);
    EXPECT_EQ(decoder->decoder()->m_tileDecoder, decoder->tileDecoder());
}

TEST_F(ScreenDecoderOptions, TileDecoderAndQualities) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    options.flags |= OPT_TILE_DECODER | OPT_JPEG_QUALITY;
    options.jpegQualityA = 70;
    options.jpegQualityB = 50;
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    const TileDecoderHolder* holder = decoder->tileDecoder();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->handle, nullptr);
    EXPECT_EQ(holder->tileBuf, jppdec_get_tilebuf(holder->handle, 0, 1));
    EXPECT_EQ(holder->handle->qualityA(), 70);
    EXPECT_EQ(holder->handle->qualityB(), 50);
    EXPECT_EQ(decoder->decoder()->m_tileDecoder, holder);
    auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "D jppdec(" + pointerText(holder) + ") createted: EX.0"));
    EXPECT_TRUE(contains(lines, "I jex->Init(70, 50)"));

    // A refused quality is logged and stored; the set-up goes on.
    DecoderOptions quality = options;
    quality.flags = OPT_JPEG_QUALITY;
    quality.jpegQualityA = 0;
    quality.jpegQualityB = 101;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&quality), 1);
    EXPECT_TRUE(contains(ownLines(m_capture), "E jex->set_quality(0, 101)"));
    EXPECT_EQ(decoder->GetOption().jpegQualityA, 0);
    EXPECT_EQ(decoder->GetOption().jpegQualityB, 101);

    // Without OPT_JPEG_QUALITY the stored values are given again.
    quality.flags = 0;
    quality.jpegQualityA = 5;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&quality), 1);
    EXPECT_TRUE(contains(ownLines(m_capture), "E jex->set_quality(0, 101)"));
}

TEST_F(ScreenDecoderOptions, LaterStreamReachesTheDecoderButNotTheReader) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    const icomp_stream* reader = decoder->reader();
    ByteStream other;
    DecoderOptions change = options;
    change.flags = OPT_STREAM;
    change.stream.pointer = &other;
    ASSERT_EQ(decoder->SetOption(&change), 1);
    EXPECT_EQ(decoder->reader(), reader);
    EXPECT_EQ(decoder->decoder()->m_stream, &other);
    EXPECT_EQ(storedStream(*decoder->asInterface()), &other);
}

// Zip has no run-length form above 16 bits: its buffers refuse the depth.
TEST_F(ScreenDecoderOptions, DepthsTheRectangleDecoderRefuses) {
    DecoderOptions options = screenOptions('Z', 16, 8, 24, 32, &m_stream);
    EXPECT_EQ(Pixora_Create(&options, m_window), nullptr);
    const auto first = ownLines(m_capture);
    const auto refused = std::find_if(first.begin(), first.end(), [](const std::string& line) {
        return line.rfind("E ", 0) == 0 && line.find("->CreateBuffer(24)") != std::string::npos;
    });
    ASSERT_NE(refused, first.end());
    EXPECT_NE(*refused, "E " + pointerText(nullptr) + "->CreateBuffer(24)");

    options.viewBpp = 16;
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetOption().encoding, 'Z');
    DecoderOptions deeper = options;
    deeper.flags = OPT_VIEW_BPP;
    deeper.viewBpp = 24;
    m_capture.clear();
    EXPECT_EQ(decoder->SetOption(&deeper), 0);
    const auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "D enter viewbpp init"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("E CreateBuffer(24) : E.", 0) == 0;
    }));
    EXPECT_FALSE(contains(lines, "D exit viewbpp init"));
    EXPECT_EQ(decoder->GetOption().viewBpp, 16);
}

// Objects that cannot be allocated fail the set-up with their line.
TEST_F(ScreenDecoderOptions, CanvasThatCannotBeAllocated) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    IDecoder* decoder = nullptr;
    {
        const auto refused = pxtest::RefusedAllocations::objectsOf<Canvas>();
        decoder = Pixora_Create(&options, m_window);
    }
    EXPECT_EQ(decoder, nullptr);
    const auto lines = ownLines(m_capture);
    EXPECT_TRUE(contains(lines, "E null canvas"));
    EXPECT_TRUE(contains(lines, "D exit DecoderImpl::SetOption, result=0"));
}

// An inflater that cannot be had raises its code out of Pixora_Create, after
// its line and the guard's, and the new screen decoder goes with it.
TEST_F(ScreenDecoderOptions, InflaterThatCannotBeAllocated) {
    DecoderOptions options = screenOptions('Z', 16, 8, 16, 32, &m_stream);
    IDecoder* decoder = nullptr;
    std::uint32_t code = 0;
    {
        const auto refused = pxtest::RefusedAllocations::objectsOf<unzip>();
        code = pxtest::raisedCode([&] { decoder = Pixora_Create(&options, m_window); });
    }
    EXPECT_EQ(code, PIXORA_E_NO_INFLATER);
    EXPECT_EQ(decoder, nullptr);
    const auto errors = m_capture.messages('E');
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors.front(), "null zip obj");
    EXPECT_NE(errors.back().find("exception DecoderImpl::SetOption("), std::string::npos);
    EXPECT_TRUE(m_capture.contains("{ DecoderImpl::~DecoderImpl"));
    EXPECT_TRUE(m_capture.contains("stream deleted"));
}

// A sync whose fresh inflater cannot be had raises its code through the
// control guard and keeps the old inflater.
TEST_F(ScreenDecoderOptions, SyncWithoutAFreshInflaterKeepsTheOldOne) {
    const pxtest::ScreenDecoder decoder =
        pxtest::createScreenDecoder(screenOptions('Z', 16, 8, 16, 32, &m_stream), m_window);
    ASSERT_NE(decoder, nullptr);
    const unzip* before = decoder->reader()->inflater();
    const ControlMessage sync{{MSG_SYNC, 0, 0}};
    std::uint32_t code = 0;
    {
        const auto refused = pxtest::RefusedAllocations::objectsOf<unzip>();
        code = pxtest::raisedCode([&] { decoder->Decode(&sync); });
    }
    EXPECT_EQ(code, PIXORA_E_NO_INFLATER);
    EXPECT_EQ(decoder->reader()->inflater(), before);
    EXPECT_EQ(pxtest::raisedCode([&] { decoder->Decode(&sync); }), 0u);
    EXPECT_NE(decoder->reader()->inflater(), nullptr);
}

// A cursor cache that cannot have its slots raises code 8 out of
// Pixora_Create before the option set; the storage of the half-built screen
// decoder goes with the failure.
TEST_F(ScreenDecoderOptions, CursorSlotsThatCannotBeAllocated) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    IDecoder* decoder = nullptr;
    std::uint32_t code = 0;
    {
        const auto refused = pxtest::RefusedAllocations::arrays();
        code = pxtest::raisedCode([&] { decoder = Pixora_Create(&options, m_window); });
    }
    EXPECT_EQ(code, 8u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_FALSE(m_capture.contains("{ DecoderImpl::DecoderImpl"));
    EXPECT_FALSE(m_capture.contains("enter DecoderImpl::SetOption"));
}

struct CacheFailure {
    const char* name;
    std::int32_t cacheCount;
    bool refuseTheCacheObject;
};

class TileCacheThatCannotBeHad : public ScreenDecoderOptions, public testing::WithParamInterface<CacheFailure> {};

// A store too large to have fails the set as a missing cache object does,
// instead of succeeding with a cache of no slots that skips every record.
TEST_P(TileCacheThatCannotBeHad, FailsTheSetWithItsLine) {
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    const pxtest::ScreenDecoder decoder = pxtest::createScreenDecoder(options, m_window);
    ASSERT_NE(decoder, nullptr);
    DecoderOptions cache = options;
    cache.flags = OPT_CACHE;
    cache.cacheCount = GetParam().cacheCount;
    m_capture.clear();
    std::int32_t result = 0;
    if (GetParam().refuseTheCacheObject) {
        const auto refused = pxtest::RefusedAllocations::objectsOf<TileCache>();
        result = decoder->SetOption(&cache);
    } else {
        result = decoder->SetOption(&cache);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(decoder->tileCache(), nullptr);
    EXPECT_EQ(decoder->GetOption().cacheCount, 0);
    const auto lines = ownLines(m_capture);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("E null cache obj: E.", 0) == 0;
    }));
    EXPECT_FALSE(contains(lines, "D exit cache init"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TileCacheThatCannotBeHad,
                         testing::Values(CacheFailure{"ObjectRefused", 3, true},
                                         CacheFailure{"StoreTooLarge", 0x7FFFFFFF, false}),
                         [](const testing::TestParamInfo<CacheFailure>& row) { return std::string(row.param.name); });

TEST_F(ScreenDecoderOptions, DeleteLogsItsLinesAlsoForNull) {
    EXPECT_EQ(Pixora_Delete(nullptr), 0);
    DecoderOptions options = screenOptions('X', 16, 8, 32, 32, &m_stream);
    IDecoder* decoder = Pixora_Create(&options, m_window);
    ASSERT_NE(decoder, nullptr);
    m_capture.clear();
    EXPECT_EQ(Pixora_Delete(decoder), 1);
    const auto lines = ownLines(m_capture);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"V { Pixora_Delete", "V { DecoderImpl::~DecoderImpl",
                                        "V } DecoderImpl::~DecoderImpl", "V } Pixora_Delete"}));
    // The members go after the destructor's own lines, the canvas before the reader.
    const auto messages = m_capture.messages();
    const auto position = [&](const char* message) {
        return std::find(messages.begin(), messages.end(), message) - messages.begin();
    };
    EXPECT_LT(position("} DecoderImpl::~DecoderImpl"), position("{ Canvas::~Canvas"));
    EXPECT_LT(position("{ Canvas::~Canvas"), position("{ icomp_stream::destroy"));
}

}  // namespace
