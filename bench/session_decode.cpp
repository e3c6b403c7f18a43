// The decode time of whole 1920x1080 sessions through the exported API, as a
// viewer drives the library: one program built for Linux and for the DLL, so
// that scripts/bench --windows can set the two builds' times side by side.
// Only the library's calls are timed (Decode and SetOption); the window is
// not painted, which leaves the system's own drawing out. Each session is
// played `repetitions` times with a fresh screen decoder; the best time counts.
// Sessions: six different desktop-like screens one after another, the demo
// desktop's small updates, and single changed pixels.
//
//   session_decode [REPETITIONS]    prints | session | frames | payload bytes | decode ms |
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "sender/demo_session.h"
#include "sender/flz2_test_screen.h"
#include "sender/frame_sender.h"
#include "sender/session_player.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int WALLPAPERS = 6;
constexpr int DEMO_FRAMES = 30;
constexpr int PIXEL_FRAMES = 200;

struct Played {
    std::string name;
    sender::Session session;
    std::size_t timedFrom = 0;  // the records before it set the screen up, untimed
};

// A desktop-like screen as the picture a remote host captures.
sender::Picture wallpaper(std::uint32_t seed) {
    const std::vector<std::uint8_t> bytes = sender::desktopLikeScreen(WIDTH, HEIGHT, 4, seed);
    sender::Picture picture{WIDTH, HEIGHT, std::vector<sender::Colour>(std::size_t(WIDTH) * HEIGHT)};
    for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
        picture.pixels[k] = sender::Colour(bytes[4 * k]) | sender::Colour(bytes[4 * k + 1]) << 8 |
                            sender::Colour(bytes[4 * k + 2]) << 16;
    }
    return picture;
}

// Six different screens one after another, sent as the remote host sends
// screenshots: only what changed, so every frame is nearly a whole screen.
Played wallpaperSession(char encoding, int depth, const std::vector<sender::Picture>& pictures) {
    sender::FrameSender frames({encoding, depth, WIDTH, HEIGHT});
    std::uint32_t timeMs = 0;
    for (const sender::Picture& picture : pictures) {
        frames.send(picture, timeMs);
        timeMs += 40;
    }
    return {std::string("wallpapers ") + encoding + " " + std::to_string(depth), frames.session()};
}

// One pixel changed a frame: each frame one small update message, so that
// the time a message costs whatever it holds stands out.
Played pixelSession(char encoding, int depth, const sender::Picture& picture) {
    sender::FrameSender frames({encoding, depth, WIDTH, HEIGHT});
    sender::Picture changed = picture;
    frames.send(changed, 0);
    const std::size_t start = frames.session().records.size();
    for (int k = 1; k <= PIXEL_FRAMES; ++k) {
        changed.pixels[std::size_t(k) * 9973 % changed.pixels.size()] ^= 0xFFFFFF;
        frames.send(changed, std::uint32_t(k) * 40);
    }
    return {std::string("one pixel a frame ") + encoding + " " + std::to_string(depth), frames.session(), start};
}

Played demoSession(char encoding, int depth) {
    sender::DemoSettings settings{encoding, WIDTH, HEIGHT, DEMO_FRAMES, depth};
    return {std::string("demo desktop ") + encoding + " " + std::to_string(sender::demoDepth(settings)),
            sender::buildDemoSession(settings).session};
}

std::size_t frameCount(const Played& played) {
    const auto& records = played.session.records;
    return std::size_t(std::count_if(records.begin() + std::ptrdiff_t(played.timedFrom), records.end(),
                                     [](const sender::SessionRecord& r) {
                                         return r.kind == sender::RecordKind::Update;
                                     }));
}

std::size_t payloadBytes(const Played& played) {
    std::size_t bytes = 0;
    const auto& records = played.session.records;
    for (auto record = records.begin() + std::ptrdiff_t(played.timedFrom); record != records.end(); ++record) {
        bytes += record->payloadSize;
    }
    return bytes;
}

double bestDecodeSeconds(const Played& played, int repetitions) {
    double best = 0;
    for (int k = 0; k < repetitions; ++k) {
        sender::SessionPlayer player(played.session, sender::linkedLibrary());
        for (std::size_t index = 0; index < played.timedFrom; ++index) player.play(index);
        const double setUp = player.times().decodeSeconds;
        for (std::size_t index = played.timedFrom; index < played.session.records.size(); ++index) player.play(index);
        const double seconds = player.times().decodeSeconds - setUp;
        if (k == 0 || seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    try {
        std::vector<sender::Picture> pictures;
        for (int k = 1; k <= WALLPAPERS; ++k) pictures.push_back(wallpaper(std::uint32_t(k)));
        std::vector<Played> sessions;
        for (const auto& [encoding, depth] :
             std::vector<std::pair<char, int>>{{'R', 32}, {'R', 8}, {'Z', 16}, {'Z', 8}, {'T', 24}, {'X', 32}}) {
            sessions.push_back(wallpaperSession(encoding, depth, pictures));
        }
        for (const auto& [encoding, depth] :
             std::vector<std::pair<char, int>>{{'R', 32}, {'R', 8}, {'Z', 16}, {'Z', 8}, {'T', 0}, {'X', 32}}) {
            sessions.push_back(demoSession(encoding, depth));
        }
        sessions.push_back(pixelSession('R', 32, pictures.front()));
        sessions.push_back(pixelSession('Z', 16, pictures.front()));
        std::printf("| session | frames | payload bytes | decode ms |\n");
        for (const Played& played : sessions) {
            const double seconds = bestDecodeSeconds(played, repetitions);
            std::printf("| %s | %zu | %zu | %.3f |\n", played.name.c_str(), frameCount(played),
                        payloadBytes(played), seconds * 1e3);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "session_decode: %s\n", e.what());
        return 1;
    }
    return 0;
}
