// Several screens at once, as a viewer with several remote screens runs them:
// each thread makes its own window and screen decoder, plays its own session
// and paints it while the others do the same. Every window must show each of
// its frames as meant, as one screen alone shows them: a message loop that
// painted another thread's window would show it a frame decoded halfway.
// Built with ThreadSanitizer (the tsan preset), a race between the screens (a
// table of the graphics layer, a process-wide value) fails the suite.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sender/demo_compare.h"
#include "sender/demo_session.h"
#include "sender/session_player.h"

namespace {

constexpr int kFrames = 16;
constexpr int kRounds = 3;

struct Screen {
    sender::DemoSettings settings;
    sender::DemoSession demo;
    // What went wrong on the screen's thread, one line each.
    std::vector<std::string> faults;
};

void playOnItsThread(Screen& screen) {
    for (int round = 0; round < kRounds; ++round) {
        sender::SessionPlayer player(screen.demo.session, sender::linkedLibrary());
        std::size_t next = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            for (; next < screen.demo.frameEnds[std::size_t(frame)]; ++next) player.play(next);
            player.paint();
            const sender::FrameComparison c =
                sender::compareWindow(player.window(), sender::demoFrame(screen.settings, frame));
            const bool shown = screen.settings.encoding == 'T' ? c.psnr >= sender::DEMO_TIGHT_MIN_PSNR
                                                               : c.differingPixels == 0;
            if (!shown) {
                screen.faults.push_back("round " + std::to_string(round) + " frame " + std::to_string(frame) + ": " +
                                        std::to_string(c.differingPixels) + " pixels off");
            }
        }
    }
}

TEST(ScreensOnThreads, EachWindowShowsItsOwnSessionFrameByFrame) {
    std::vector<Screen> screens;
    for (const char encoding : {'X', 'R', 'Z', 'T', 'R', 'X'}) {
        const sender::DemoSettings settings{encoding, 640 + 16 * int(screens.size()), 360, kFrames};
        screens.push_back({settings, sender::buildDemoSession(settings), {}});
    }
    std::vector<std::thread> threads;
    for (Screen& screen : screens) threads.emplace_back([&screen] { playOnItsThread(screen); });
    for (std::thread& thread : threads) thread.join();
    for (const Screen& screen : screens) {
        EXPECT_TRUE(screen.faults.empty()) << screen.settings.encoding << " " << screen.settings.width << ": "
                                           << screen.faults.front();
    }
}

}  // namespace
