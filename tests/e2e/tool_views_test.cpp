#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "sender/demo_compare.h"
#include "sender/demo_desktop.h"
#include "sender/frame_sender.h"
#include "sender/plain_frame_message.h"
#include "sender/session_player.h"
#include "under_wine.h"
#include "window_colours.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 360;
constexpr int FRAMES = 5;

// The demo desktop's frames as pictures a user might have taken (at this size
// its dialog leaves part of the scrolling editor in view).
std::vector<sender::Picture> pictures() {
    const sender::DemoDesktop desktop(WIDTH, HEIGHT);
    std::vector<sender::Picture> out;
    for (int i = 0; i < FRAMES; ++i) out.push_back(desktop.frame(i).picture);
    return out;
}

sender::Session recorded(char encoding, int depth) {
    sender::FrameSender frames({encoding, depth, WIDTH, HEIGHT});
    for (const sender::Picture& p : pictures()) frames.send(p);
    return frames.session();
}

struct Played {
    int width, height;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Played play(const sender::Session& session, const sender::ViewSettings& view = {}) {
    sender::SessionPlayer player(session, sender::linkedLibrary(), view);
    player.playAll();
    player.settle();
    const pxhost::WindowPixels w = player.window();
    return {w.width, w.height, pxtest::windowColours(w)};
}

struct Case {
    char encoding;
    int depth;
};

class RecordedFrames : public ::testing::TestWithParam<Case> {};

// Screenshots of every depth an encoding codes replay to the last one as the
// viewer's canvas holds it: exactly, or within the JPEG bound for 'T'.
TEST_P(RecordedFrames, ReplayToTheLastFrame) {
    const Case c = GetParam();
    sender::FrameSender frames({c.encoding, c.depth, WIDTH, HEIGHT});
    sender::FrameMessages sent;
    for (const sender::Picture& p : pictures()) sent = frames.send(p);

    sender::SessionPlayer player(frames.session(), sender::linkedLibrary());
    player.playAll();
    sender::DemoCanvas last(WIDTH, HEIGHT, c.depth);
    last.draw(pictures().back());
    const sender::FrameComparison result = sender::compareWindow(player.window(), last);
    if (c.encoding == 'T') {
        EXPECT_GE(result.psnr, 28.0);
    } else {
        EXPECT_EQ(result.differingPixels, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EncodingsAndDepths, RecordedFrames,
                         ::testing::Values(Case{'X', 8}, Case{'X', 16}, Case{'X', 24}, Case{'X', 32}, Case{'R', 8},
                                           Case{'R', 16}, Case{'R', 24}, Case{'R', 32}, Case{'Z', 8}, Case{'Z', 16},
                                           Case{'T', 24}),
                         [](const ::testing::TestParamInfo<Case>& row) {
                             return std::string(1, row.param.encoding) + std::to_string(row.param.depth);
                         });

// What the sender found in the demo's frames: the editor's scroll, the
// dialog's and the animation's blocks again, and only the rest as updates.
TEST(RecordedFrames, SendScrollsAndRepeatedBlocksCheaply) {
    sender::FrameSender frames({'R', 32, WIDTH, HEIGHT});
    const std::vector<sender::Picture> all = pictures();
    const sender::FrameMessages first = frames.send(all[0]);
    EXPECT_EQ(first.scrolledRows, 0);
    EXPECT_GT(first.tileAdds, 0u);
    int scrolls = 0;
    for (std::size_t i = 1; i < all.size(); ++i) scrolls += frames.send(all[i]).scrolledRows > 0 ? 1 : 0;
    EXPECT_EQ(scrolls, FRAMES - 1);

    // A frame sent twice costs one empty update.
    const std::size_t records = frames.session().records.size();
    const sender::FrameMessages again = frames.send(all.back());
    EXPECT_EQ(again.updateRects, 0u);
    EXPECT_EQ(frames.session().records.size(), records + 1);
}

TEST(RecordedFrames, RefuseDepthsTheEncodingDoesNotCode) {
    for (const Case c : {Case{'Z', 24}, Case{'Z', 32}, Case{'T', 32}, Case{'T', 8}, Case{'R', 12}}) {
        EXPECT_THROW(sender::FrameSender({c.encoding, c.depth, WIDTH, HEIGHT}), std::invalid_argument)
            << c.encoding << c.depth;
    }
    EXPECT_THROW(sender::FrameSender({'R', 32, sender::FRAME_MAX_WIDTH + 1, HEIGHT}), std::invalid_argument);
    sender::FrameSender frames({'R', 32, WIDTH, HEIGHT});
    EXPECT_THROW(frames.send(sender::DemoDesktop(WIDTH + 8, HEIGHT).frame(0).picture), std::invalid_argument);
}

// 'X' frames whose canvas needs more than the 24-bit length are refused when
// the sender is made, naming the tallest canvas of that width that fits;
// the largest that fit are taken.
TEST(RecordedFrames, RefusePlainFramesLongerThanTheirLength) {
    const struct {
        int width, height, depth;
        const char* says;  // empty: taken
    } sizes[] = {
        {4096, 2160, 32, "4096x2160 at 32 bits needs 35389440: at most 4096x511 at this width"},
        {4096, 512, 32, "at most 4096x511"},
        {4096, 511, 32, ""},
        {4096, 2048, 8, "needs 8388608: at most 4096x2047"},
        {4096, 2047, 8, ""},
        {1366, 2048, 24, "at most 1366x2046"},  // rows of 4100 bytes, padded
    };
    for (const auto& s : sizes) {
        const std::string fault = sender::plainFrameSizeFault(s.width, s.height, s.depth);
        EXPECT_NE(fault.find(s.says), std::string::npos) << fault;
        if (*s.says == 0) {
            EXPECT_EQ(fault, "");
            EXPECT_NO_THROW(sender::FrameSender({'X', s.depth, s.width, s.height}));
        } else {
            EXPECT_THROW(sender::FrameSender({'X', s.depth, s.width, s.height}), std::invalid_argument);
        }
    }
}

class RotatedReplay : public ::testing::TestWithParam<std::tuple<int, sender::RotateBy>> {};

// The window of a replay turned r quarters anticlockwise, by the initial
// rotation or by a rotate message, is the unturned window turned, pixel for
// pixel.
TEST_P(RotatedReplay, EqualsTheUnrotatedPictureTurned) {
    const int r = std::get<0>(GetParam());
    const sender::Session session = recorded('R', 32);
    const Played plain = play(session);
    sender::ViewSettings view;
    view.rotation = r;
    view.rotateBy = std::get<1>(GetParam());
    const Played turned = play(session, view);
    ASSERT_EQ(turned.width, r % 2 ? HEIGHT : WIDTH);
    ASSERT_EQ(turned.height, r % 2 ? WIDTH : HEIGHT);
    std::size_t wrong = 0;
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
            const int sx = r == 1 ? WIDTH - 1 - y : r == 2 ? WIDTH - 1 - x : r == 3 ? y : x;
            const int sy = r == 1 ? x : r == 2 ? HEIGHT - 1 - y : r == 3 ? HEIGHT - 1 - x : y;
            wrong += turned.at(x, y) == plain.at(sx, sy) ? 0 : 1;
        }
    }
    // Wine does not turn a BitBlt through a world transform: measured, the
    // turned window keeps none of the picture. Under Wine only its size counts.
    if (!pxtest::underWine()) {
        EXPECT_EQ(wrong, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, RotatedReplay,
                         ::testing::Combine(::testing::Values(1, 2, 3),
                                            ::testing::Values(sender::RotateBy::InitialRotation,
                                                              sender::RotateBy::RotateMessage)));

// Half size: each window pixel is the average of its 2x2 block of the
// unreduced picture (HALFTONE area averaging; rounding aside).
TEST(ViewOptions, StretchHalvesThePicture) {
    const sender::Session session = recorded('R', 32);
    sender::ViewSettings view;
    view.stretchDenominator = 2;
    sender::SessionPlayer player(session, sender::linkedLibrary(), view);
    player.playAll();
    player.settle();
    sender::DemoCanvas last(WIDTH, HEIGHT, 32);
    last.draw(pictures().back());
    const sender::FrameComparison c = sender::compareWindow(player.window(), last, 0, 2);
    EXPECT_EQ(player.window().width, WIDTH / 2);
    // Wine's HALFTONE is not an area average: measured, a mean error of 8.2
    // against the 2x2 averages (Windows and our layer: within 1).
    EXPECT_LE(c.meanError, pxtest::underWine() ? 12.0 : 1.0);
}

// The origin scrolls the view: the window shows the picture from (x, y) on,
// in a window of the view's rest or of the size asked for.
TEST(ViewOptions, OriginAndWindowSizeShowPartOfTheView) {
    const sender::Session session = recorded('Z', 16);
    const Played whole = play(session);
    sender::ViewSettings view;
    view.origin = {40, 30};
    const Played rest = play(session, view);
    ASSERT_EQ(rest.width, WIDTH - 40);
    ASSERT_EQ(rest.height, HEIGHT - 30);
    view.window = {100, 50};
    const Played part = play(session, view);
    ASSERT_EQ(part.width, 100);
    ASSERT_EQ(part.height, 50);
    std::size_t wrong = 0;
    for (int y = 0; y < rest.height; ++y) {
        for (int x = 0; x < rest.width; ++x) {
            wrong += rest.at(x, y) == whole.at(x + 40, y + 30) ? 0 : 1;
            if (x < part.width && y < part.height) wrong += part.at(x, y) == whole.at(x + 40, y + 30) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(ViewOptions, RefusesViewsThatShowNothing) {
    const sender::Session session = recorded('R', 32);
    for (const sender::ViewSettings& view :
         {sender::ViewSettings{4, 1, 1, {0, 0}, {0, 0}}, sender::ViewSettings{0, 0, 1, {0, 0}, {0, 0}},
          sender::ViewSettings{0, 1, 1, {WIDTH, 0}, {0, 0}}}) {
        EXPECT_THROW(sender::SessionPlayer(session, sender::linkedLibrary(), view), sender::SessionPlayError);
    }
}

}  // namespace
