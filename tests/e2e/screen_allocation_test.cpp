// A screen decoder made by Pixora_Create allocates nothing in the steady
// state: update messages of every encoding, copy-rectangle and tile-cache hit
// messages, and the paint cycles of the viewer's window that they cause.
// Only operator new is counted: libjpeg takes the memory of each image with
// malloc, as a library of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "host/host_exceptions.h"
#include "decoder_options.h"
#include "message_loop.h"
#include "noise_bytes.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/plain_frame_message.h"
#include "sender/snapshot_records.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/tile_cache_message.h"
#include "sender/zip_message.h"
#include "test_allocator.h"
#include "test_window.h"
#include "update_bytes.h"
#include "viewer_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRounds = 4;

// A set-up message, then one update a round.
using Updates = std::vector<pxtest::UpdateBytes>;

Updates plainFrames(int bytesPerPixel) {
    const std::size_t stride = (std::size_t(kWidth) * bytesPerPixel + 3) & ~std::size_t{3};
    Updates updates;
    for (int i = 0; i <= kRounds; ++i) {
        updates.push_back(pxtest::updateBytes(sender::makePlainFrame(pxtest::noiseBytes(i, stride * kHeight))));
    }
    return updates;
}

Updates flz2Rectangles(int bytesPerPixel) {
    sender::Flz2MessageBuilder builder;
    builder.addRectangle({0, 0, kWidth, 40}, bytesPerPixel,
                         sender::desktopLikeScreen(kWidth, 40, bytesPerPixel, 1),
                         sender::Flz2Chunking::Compressed, 8);
    builder.addRectangle({8, 40, 40, 48}, bytesPerPixel, pxtest::noiseBytes(2, 32 * 8 * bytesPerPixel),
                         sender::Flz2Chunking::Stored);
    return Updates(kRounds + 1, pxtest::updateBytes(builder.message()));
}

// The deflate stream spans the messages, so each round has its own.
Updates zipRectangles(int bytesPerPixel) {
    std::vector<std::vector<sender::ZipRect>> screens;
    for (int i = 0; i <= kRounds; ++i) {
        Bytes samples = pxtest::noiseBytes(3 + i, std::size_t(kWidth) * kHeight * bytesPerPixel);
        std::fill(samples.begin(), samples.begin() + kWidth * 8 * bytesPerPixel, std::uint8_t(0x3C));
        screens.push_back({{{0, 0, kWidth, kHeight}, samples}});
    }
    Updates updates;
    for (const sender::ZipMessage& message : sender::ZipMessageBuilder(bytesPerPixel).build(screens)) {
        updates.push_back(pxtest::updateBytes(message));
    }
    return updates;
}

Updates tightImages(int bytesPerPixel) {
    sender::TightEncoder encoder(80);
    const Bytes screen = sender::desktopLikeScreen(kWidth, kHeight, bytesPerPixel, 4);
    const int stride = kWidth * bytesPerPixel;
    std::vector<sender::TightRect> rects;
    for (const RectHeader& r : {RectHeader{0, 0, kWidth, 32}, RectHeader{16, 32, 48, 48}}) {
        const std::uint8_t* first = screen.data() + r.top * stride + r.left * bytesPerPixel;
        rects.push_back({r, encoder.Image(first, r.right - r.left, r.bottom - r.top, stride, bytesPerPixel)});
    }
    Updates updates{pxtest::updateBytes(sender::makeTightTableBlock(encoder.Tables()))};
    updates.resize(kRounds + 1, pxtest::updateBytes(sender::makeTightRectangles(rects)));
    return updates;
}

struct EncodingCase {
    char encoding;
    int viewBpp;
    Updates (*updates)(int bytesPerPixel);
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.encoding; }

class SteadyState : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(SteadyState, MessagesAndPaintCyclesAllocateNothing) {
    const EncodingCase c = GetParam();
    pxtest::ByteStream stream;
    pxtest::ViewerSession session(
        pxtest::withTileCache(pxtest::screenOptions(c.encoding, kWidth, kHeight, c.viewBpp, 32, &stream), 4));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);

    // Every byte is in the stream before counting starts: appending allocates.
    const Updates updates = c.updates(c.viewBpp / 8);
    const sender::TileMessage add = sender::makeTileCacheMessage(CACHE_ADD, {{0, 0, 0, 32, 32}});
    const sender::TileMessage hit = sender::makeTileCacheMessage(CACHE_HIT, {{0, 24, 12, 32, 32}});
    const sender::CopyRect copy = sender::makeCopyRect(3, -2, sender::tileArea({8, 8, 56, 40}, 16, 8));
    stream.append(updates[0].payload);
    stream.append(add.payload);
    for (int i = 1; i <= kRounds; ++i) {
        stream.append(copy.payload);
        stream.append(hit.payload);
        stream.append(updates[i].payload);
    }
    decoder->Decode(&updates[0].header);
    decoder->Decode(&add.header);
    session.pump();

    int next = 1;
    int paintingTurns = 0;
    // The copy and the hit mark their areas, the viewer marks the whole canvas
    // (a plain frame marks nothing); the update flushes, the loop paints.
    const RECT whole{0, 0, kWidth, kHeight};
    EXPECT_EQ(pxtest::allocationsAfterTheFirst(kRounds,
                                               [&] {
                                                   decoder->Decode(&copy.header);
                                                   decoder->Decode(&hit.header);
                                                   decoder->Invalidate(&whole);
                                                   decoder->Decode(&updates[next++].header);
                                                   paintingTurns += pxtest::pumpMessages();
                                               }),
              0);
    EXPECT_EQ(paintingTurns, kRounds);
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_EQ(session.windowPixels(), session.painted(session.canvasBytes()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, SteadyState,
                         ::testing::Values(EncodingCase{'X', 32, plainFrames}, EncodingCase{'R', 16, flz2Rectangles},
                                           EncodingCase{'Z', 16, zipRectangles},
                                           EncodingCase{'T', 32, tightImages}),
                         [](const auto& row) { return std::string(1, row.param.encoding); });

#ifndef _WIN32  // the DLL has its own C++ run time there: this program's allocator cannot refuse its allocations
// Every allocation made on the way through Pixora_Create, SetOption and one
// message of each kind is refused in turn, one a run: each call then fails
// with its result or with the library's own failure, and no other C++
// exception leaves the library.
class RefusedInTurn : public ::testing::TestWithParam<EncodingCase> {};

// Runs call; false when something other than the library's failure left it.
template <class Call>
bool onlyLibraryFailures(Call&& call) {
    try {
        pxhost::raisedException(std::forward<Call>(call));
    } catch (...) {
        return false;
    }
    return true;
}

TEST_P(RefusedInTurn, EachCallFailsItsOwnWay) {
    const EncodingCase c = GetParam();
    const Updates updates = c.updates(c.viewBpp / 8);
    const sender::TileMessage add = sender::makeTileCacheMessage(CACHE_ADD, {{0, 0, 0, 32, 32}});
    const sender::TileMessage hit = sender::makeTileCacheMessage(CACHE_HIT, {{0, 24, 12, 32, 32}});
    const sender::CopyRect copy = sender::makeCopyRect(3, -2, sender::tileArea({8, 8, 56, 40}, 16, 8));
    const Bytes palette{MSG_PALETTE, 0, 2, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    const Bytes clip{MSG_CLIP, 0, 2, 0, 0, 0, 0, 0, 9, 0, 9, 0, 20, 0, 20, 0, 30, 0, 30, 0};
    const Bytes sync{MSG_SYNC, 0, 0, 0};
    Bytes payload = updates[0].payload;
    for (const Bytes* body : {&add.payload, &copy.payload, &hit.payload, &updates[1].payload}) {
        payload.insert(payload.end(), body->begin(), body->end());
    }
    DecoderOptions options = pxtest::withTileCache(
        pxtest::screenOptions(c.encoding, kWidth, kHeight, c.viewBpp, 32, nullptr), 4);
    options.flags |= OPT_TILE_DECODER;
    DecoderOptions resize = options;
    resize.flags = OPT_CACHE | OPT_STRETCH;
    resize.screenRect = {0, 0, kWidth / 2, kHeight};
    DecoderOptions back = options;
    back.flags = OPT_STRETCH;
    const RECT whole{0, 0, kWidth, kHeight};
    const pxtest::TestWindow window(kWidth, kHeight);

    long index = 0;
    for (bool refused = true; refused; ++index) {
        pxtest::ByteStream stream(payload);
        options.stream.pointer = &stream;
        IDecoder* decoder = nullptr;
        bool sound = true;
        {
            const pxtest::RefusedAllocationAt refusal(index);
            sound = onlyLibraryFailures([&] { decoder = Pixora_Create(&options, window); });
            if (decoder != nullptr) {
                const auto control = [&](const Bytes& record) {
                    return onlyLibraryFailures(
                        [&] { decoder->Decode(reinterpret_cast<const ControlMessage*>(record.data())); });
                };
                sound = onlyLibraryFailures([&] { decoder->SetOption(&resize); }) &&
                        onlyLibraryFailures([&] { decoder->SetOption(&back); }) &&
                        onlyLibraryFailures([&] { decoder->Decode(&updates[0].header); }) &&
                        onlyLibraryFailures([&] { decoder->Decode(&add.header); }) &&
                        onlyLibraryFailures([&] { decoder->Decode(&copy.header); }) &&
                        onlyLibraryFailures([&] { decoder->Decode(&hit.header); }) &&
                        onlyLibraryFailures([&] { decoder->Invalidate(&whole); }) &&
                        onlyLibraryFailures([&] { decoder->Decode(&updates[1].header); }) &&
                        control(palette) && control(clip) && control(sync);
            }
            refused = refusal.refused();
        }
        Pixora_Delete(decoder);
        ASSERT_TRUE(sound) << "allocation " << index << " refused";
    }
    EXPECT_GT(index, 10);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RefusedInTurn,
                         ::testing::Values(EncodingCase{'X', 32, plainFrames}, EncodingCase{'R', 16, flz2Rectangles},
                                           EncodingCase{'Z', 16, zipRectangles},
                                           EncodingCase{'T', 32, tightImages}),
                         [](const auto& row) { return std::string(1, row.param.encoding); });

// Runs call with each allocation made during it refused in turn, one a run,
// until a run refuses none; check sees each run's result. The runs that
// follow a refusal find the buffers that earlier runs could grow.
template <class Call, class Check>
void refusingEachInTurn(Call&& call, Check&& check) {
    for (long index = 0;; ++index) {
        const pxtest::RefusedAllocationAt refusal(index);
        bool sound = onlyLibraryFailures([&] { check(call()); });
        ASSERT_TRUE(sound) << "allocation " << index << " refused";
        if (!refusal.refused()) return;
    }
}

// The first device context of a process, short of memory: a null handle
// with ERROR_NOT_ENOUGH_MEMORY, or a usable one, whichever allocation fails.
TEST(LayerShortOfMemory, FirstDeviceContextFailsAsWin32Does) {
    std::vector<HDC> made;
    refusingEachInTurn([&] { return CreateCompatibleDC(nullptr); },
                       [&](HDC dc) {
                           EXPECT_TRUE(dc != nullptr || GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
                           if (dc != nullptr) made.push_back(dc);
                       });
    for (HDC dc : made) EXPECT_TRUE(DeleteDC(dc));
}

// Our Win32 layer, short of memory on the paint paths, fails its call as
// Win32 does (FALSE or ERROR, last error ERROR_NOT_ENOUGH_MEMORY): a shrinking
// halftone paint and a turned one through the exported API, a cursor-state
// restore and a region union.
TEST(LayerShortOfMemory, FailsItsCallsAsWin32Does) {
    pxtest::ByteStream stream;
    pxtest::ViewerSession session(pxtest::screenOptions('X', kWidth, kHeight, 32, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    const pxtest::UpdateBytes frame = plainFrames(4)[1];
    stream.append(frame.payload);
    decoder->Decode(&frame.header);
    const auto outOfMemory = [] { return GetLastError() == ERROR_NOT_ENOUGH_MEMORY; };

    const pxtest::TestWindow target(kWidth / 2, kHeight / 2);
    HDC dc = GetDC(target);
    SetStretchBltMode(dc, HALFTONE);
    const RECT half{0, 0, kWidth / 2, kHeight / 2};
    refusingEachInTurn([&] { return decoder->PaintTo(dc, &half, nullptr); },
                       [&](std::int32_t painted) { EXPECT_TRUE(painted == 1 || outOfMemory()) << painted; });
    ReleaseDC(target, dc);

    const Bytes quarter{MSG_ROTATE, 1, 0, 0};
    ASSERT_EQ(decoder->Decode(reinterpret_cast<const ControlMessage*>(quarter.data())), 0);
    refusingEachInTurn(
        [&] {
            decoder->Paint();
            return 0;
        },
        [](int) {});

    sender::CursorShape arrow;
    arrow.slot = 3;
    arrow.width = 32;
    arrow.height = 64;
    arrow.data.assign(64 * 4, 0x0F);
    const Bytes state = sender::makeCursorState(12, 1, 0, {arrow});
    refusingEachInTurn([&] { return decoder->SetCursorState(state.data(), std::int32_t(state.size()), nullptr); },
                       [](std::int32_t) {});

    // Columns apart, so that the union holds every rectangle of both.
    constexpr int kColumns = 512;
    const auto columns = [](int first) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (int x = first; x < 4 * kColumns; x += 4) {
            HRGN column = CreateRectRgn(x, 0, x + 1, 1);
            CombineRgn(region, region, column, RGN_OR);
            DeleteObject(column);
        }
        return region;
    };
    HRGN even = columns(0);
    HRGN odd = columns(2);
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    refusingEachInTurn([&] { return CombineRgn(both, even, odd, RGN_OR); },
                       [&](int kind) { EXPECT_TRUE(kind == COMPLEXREGION || (kind == ERROR && outOfMemory())); });
    EXPECT_EQ(GetRegionData(both, 0, nullptr), sizeof(RGNDATAHEADER) + 2 * kColumns * sizeof(RECT));
    for (HRGN region : {even, odd, both}) DeleteObject(region);
}
#endif

}  // namespace
