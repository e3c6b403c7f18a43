#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "canvas_probe.h"
#include "decoder_options.h"
#include "log_capture.h"
#include "log_lines.h"
#include "pixora/DecorderThread.h"
#include "pixora/process_settings.h"
#include "posix/host.h"
#include "raised_code.h"
#include "rect_compare.h"
#include "screen_decoder.h"
#include "sender/snapshot_records.h"
#include "test_window.h"

namespace {

using pxtest::ByteStream;
using pxtest::screenDecoderLines;
using pxtest::LogCapture;

const ControlMessage* control(const std::vector<std::uint8_t>& record) {
    return reinterpret_cast<const ControlMessage*>(record.data());
}

// Appends a rectangle of four signed 16-bit little-endian values.
void appendRect(std::vector<std::uint8_t>& record, std::int16_t left, std::int16_t top,
                std::int16_t right, std::int16_t bottom) {
    for (std::int16_t value : {left, top, right, bottom}) {
        record.push_back(static_cast<std::uint8_t>(value));
        record.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
    }
}

class ControlMessages : public ::testing::Test {
protected:
    void SetUp() override {
        const DecoderOptions options =
            pxtest::withTileCache(pxtest::screenOptions('X', 16, 8, 8, 8, &m_stream), 2);
        m_decoder = pxtest::createScreenDecoder(options, m_window);
        ASSERT_NE(m_decoder, nullptr);
        m_capture.clear();
    }

    std::vector<RECT> clipRects() {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        std::vector<RECT> rects;
        if (GetClipRgn(m_decoder->GetCanvasInformation().dc, region) == 1) {
            rects = pxhost::regionRects(region);
        }
        DeleteObject(region);
        return rects;
    }

    pxtest::TestWindow m_window{16, 16};
    ByteStream m_stream;
    pxtest::ScreenDecoder m_decoder;
    LogCapture m_capture;
};

TEST_F(ControlMessages, PaletteEntriesReachTheColourTableAndCountZeroChangesNothing) {
    const HDC dc = m_decoder->GetCanvasInformation().dc;
    RGBQUAD before[3];
    ASSERT_EQ(GetDIBColorTable(dc, 0, 3, before), 3u);

    const std::vector<std::uint8_t> empty{MSG_PALETTE, 0, 0, 0, 9, 9, 9, 0};
    EXPECT_EQ(m_decoder->Decode(control(empty)), 0);
    RGBQUAD after[3];
    ASSERT_EQ(GetDIBColorTable(dc, 0, 3, after), 3u);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);

    const std::vector<std::uint8_t> two{MSG_PALETTE, 0, 2, 0, 10, 20, 30, 0, 40, 50, 60, 0};
    EXPECT_EQ(m_decoder->Decode(control(two)), 0);
    ASSERT_EQ(GetDIBColorTable(dc, 0, 3, after), 3u);
    EXPECT_EQ((std::vector<int>{after[0].rgbBlue, after[0].rgbGreen, after[0].rgbRed,
                                after[1].rgbBlue, after[1].rgbGreen, after[1].rgbRed}),
              (std::vector<int>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(std::memcmp(&after[2], &before[2], sizeof(RGBQUAD)), 0);
}

struct ClipCase {
    std::uint16_t count;
    std::vector<std::vector<std::int16_t>> record;  // the rectangles the record holds
    std::vector<RECT> region;                       // the clip region selected
    std::vector<std::string> lines;
};

class ClipMessage : public ControlMessages, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipMessage, SelectsTheUnionOfItsRectangles) {
    const ClipCase& c = GetParam();
    std::vector<std::uint8_t> record{MSG_CLIP, 0, static_cast<std::uint8_t>(c.count),
                                     static_cast<std::uint8_t>(c.count >> 8)};
    for (const auto& r : c.record) {
        appendRect(record, r[0], r[1], r[2], r[3]);
    }
    EXPECT_EQ(m_decoder->Decode(control(record)), 0);
    EXPECT_EQ(screenDecoderLines(m_capture), c.lines);
    EXPECT_EQ(clipRects(), c.region);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ClipMessage,
    ::testing::Values(ClipCase{1, {{2, 3, 10, 7}}, {RECT{2, 3, 10, 7}}, {}},
                      // The first rectangle is there even when the count says none.
                      ClipCase{0, {{1, 1, 4, 2}, {8, 0, 9, 1}}, {RECT{1, 1, 4, 2}}, {}},
                      ClipCase{3,
                               {{0, 0, 4, 2}, {8, 0, 12, 2}, {2, 1, 10, 3}},
                               {RECT{0, 0, 4, 1}, RECT{8, 0, 12, 1}, RECT{0, 1, 12, 2},
                                RECT{2, 2, 10, 3}},
                               {"D rect(8, 0 ~ 12, 2)", "D rect(2, 1 ~ 10, 3)"}},
                      ClipCase{2,
                               {{-4, -4, 2, 2}, {-1, 6, 3, 9}},
                               {RECT{-4, -4, 2, 2}, RECT{-1, 6, 3, 9}},
                               {"D rect(-1, 6 ~ 3, 9)"}}));

#ifndef _WIN32  // Windows counts no CombineRgn calls
// The largest clip, 65,535 separate pixels given bottom row first: their
// exact union, from a handful of region combinations.
TEST_F(ControlMessages, ClipOfManyRectanglesIsTheirExactUnion) {
    constexpr int kCount = 0xFFFF;
    std::vector<RECT> expected;
    for (int i = 0; i < kCount; ++i) {
        expected.push_back({2 * (i % 256), 2 * (i / 256), 2 * (i % 256) + 1, 2 * (i / 256) + 1});
    }
    std::vector<std::uint8_t> record{MSG_CLIP, 0, 0xFF, 0xFF};
    for (auto r = expected.rbegin(); r != expected.rend(); ++r) {
        appendRect(record, std::int16_t(r->left), std::int16_t(r->top), std::int16_t(r->right),
                   std::int16_t(r->bottom));
    }
    const std::uint64_t before = pxhost::regionCombinations();
    EXPECT_EQ(m_decoder->Decode(control(record)), 0);
    EXPECT_LE(pxhost::regionCombinations() - before, 12u);
    EXPECT_EQ(clipRects(), expected);
}
#endif

TEST_F(ControlMessages, ClipLimitsDrawingThroughTheDeviceContext) {
    std::vector<std::uint8_t> record{MSG_CLIP, 0, 1, 0};
    appendRect(record, 2, 1, 5, 3);
    m_decoder->Decode(control(record));
    const Canvas& canvas = *m_decoder->canvas();
    std::memset(canvas.layout().bits, 0x5A, static_cast<std::size_t>(canvas.layout().stride) * 8);
    // Filling the whole canvas reaches only the clip rectangle.
    m_decoder->canvas()->FillRegion(0, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(canvas.layout().bits[y * canvas.layout().stride + x] == 0x5A, !inside) << x << "," << y;
        }
    }
}

TEST_F(ControlMessages, SyncResetsTheTileStoreTheCursorsAndTheInflateState) {
    TileCache& cache = *m_decoder->tileCache();
    std::memset(cache.GetSlot(0), 0xEE, static_cast<std::size_t>(cache.tileBytes()) * 2);
    const unzip* inflater = m_decoder->reader()->inflater();
    const std::vector<std::uint8_t> sync{MSG_SYNC, 0, 0, 0};
    EXPECT_EQ(m_decoder->Decode(control(sync)), 0);
    for (std::int32_t i = 0; i < cache.tileBytes() * 2; ++i) {
        ASSERT_EQ(cache.GetSlot(0)[i], 0) << i;
    }
    EXPECT_NE(m_decoder->reader()->inflater(), inflater);
    EXPECT_NE(m_decoder->reader()->inflater(), nullptr);
    std::uint8_t cursorState[16];
    EXPECT_EQ(m_decoder->cursorCache().GetState(cursorState, sizeof cursorState), 16);
    EXPECT_EQ(cursorState[0], 20);
    EXPECT_EQ(screenDecoderLines(m_capture), (std::vector<std::string>{"I state synchronized"}));
}

#ifndef _WIN32  // Windows counts no live GDI objects by kind
TEST_F(ControlMessages, SyncDestroysTheRestoredCursorsAndKeepsTheCapacity) {
    sender::CursorShape arrow;
    arrow.slot = 3;
    arrow.width = 32;
    arrow.height = 64;
    arrow.data.assign(64 * 4, 0x0F);
    const std::vector<std::uint8_t> state = sender::makeCursorState(12, 1, 0, {arrow});
    const auto size = static_cast<std::int32_t>(state.size());
    ASSERT_EQ(m_decoder->SetCursorState(state.data(), size, nullptr), size);
    ASSERT_EQ(m_decoder->GetCursorState(nullptr, 0), 16 + 4240);
    const int cursors = pxhost::liveObjects().cursors;

    const std::vector<std::uint8_t> sync{MSG_SYNC, 0, 0, 0};
    EXPECT_EQ(m_decoder->Decode(control(sync)), 0);
    EXPECT_EQ(pxhost::liveObjects().cursors, cursors - 1);
    std::vector<std::uint8_t> after(16);
    EXPECT_EQ(m_decoder->GetCursorState(after.data(), 16), 16);
    EXPECT_EQ(after, sender::makeCursorState(12, 1, 0, {}));
}
#endif

TEST_F(ControlMessages, SyncWithoutTileCacheStillSynchronises) {
    DecoderOptions none{};
    none.flags = OPT_CACHE;
    none.hostBpp = 8;
    none.screenRect = {0, 0, 16, 8};
    ASSERT_EQ(m_decoder->SetOption(&none), 1);
    m_capture.clear();
    const std::vector<std::uint8_t> sync{MSG_SYNC, 0, 0, 0};
    EXPECT_EQ(m_decoder->Decode(control(sync)), 0);
    EXPECT_EQ(screenDecoderLines(m_capture), (std::vector<std::string>{"I state synchronized"}));
}

TEST_F(ControlMessages, Enable3DRecordsTheSwitch) {
    for (const auto& [param, flag] : {std::pair{2, 1}, std::pair{0, 0}, std::pair{255, 1}}) {
        m_capture.clear();
        const std::vector<std::uint8_t> record{MSG_ENABLE3D, static_cast<std::uint8_t>(param), 0,
                                               0};
        EXPECT_EQ(m_decoder->Decode(control(record)), 1);
        EXPECT_EQ(gOpts.Enable3D, flag);
        EXPECT_EQ(screenDecoderLines(m_capture),
                  (std::vector<std::string>{"I gOpts.Enable3D = " + std::to_string(flag)}));
    }
}

TEST_F(ControlMessages, RotateTurnsTheViewAndLeavesTheOptions) {
    const DecoderOptions before = m_decoder->GetOption();
    const std::vector<std::uint8_t> quarter{MSG_ROTATE, 1, 0, 0};
    EXPECT_EQ(m_decoder->Decode(control(quarter)), 0);
    EXPECT_EQ(CanvasProbe::rotate(*m_decoder->canvas()), 1);
    EXPECT_EQ(m_decoder->canvas()->Width(), 16);
    const DecoderOptions after = m_decoder->GetOption();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    const std::vector<std::uint8_t> refused{MSG_ROTATE, 4, 0, 0};
    EXPECT_EQ(m_decoder->Decode(control(refused)), -1);
    EXPECT_EQ(CanvasProbe::rotate(*m_decoder->canvas()), 1);
}

TEST_F(ControlMessages, UnknownTypeLeavesItsRecordBesideTheExecutableAndRaises) {
    std::vector<std::uint8_t> record(40);
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(i == 0 ? 13 : 200 + i);
    }
    char executable[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, executable, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string path(executable, length);
    path = path.substr(0, path.find_last_of("/\\") + 1) + "inv.packet.dat";
    std::remove(path.c_str());

    const pxtest::RaisedException caught = pxtest::raisedException([&] { m_decoder->Decode(control(record)); });
    EXPECT_EQ(caught.code, PIXORA_E_INVALID_DATA);
    const std::string guard =
        "E " + pxtest::guardLine("DecoderImpl::Decode", nullptr, 0, caught.code, caught.address);
    EXPECT_EQ(
        screenDecoderLines(m_capture),
        (std::vector<std::string>{"E inv.packet(13.201.202.203), last packet: 0",
                                  "E dump file(" + path + ") generated", guard, guard, guard}));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> written(64);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    std::remove(path.c_str());
    EXPECT_EQ(written, std::vector<std::uint8_t>(record.begin(), record.begin() + 28));
}

}  // namespace
