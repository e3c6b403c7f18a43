// pixora replay: a session file played through the library into a window,
// shown with the viewer's rotation, stretch, origin and window size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "counted.h"
#include "failure_report.h"
#include "frame_pace.h"
#include "png_file.h"
#include "progress.h"
#include "sender/session_player.h"
#include "session_input.h"
#include "session_statistics.h"
#include "view_options.h"

namespace tool {

namespace {

// OUT-0007.png beside OUT.png, for frame 7; OUT-failed-0007.png for a failure in it.
std::filesystem::path framePicture(const std::filesystem::path& out, std::size_t frame, const char* what = "") {
    char number[48];
    std::snprintf(number, sizeof number, "-%s%04zu", what, frame);
    return out.parent_path() / (out.stem().string() + number + out.extension().string());
}

void writePicture(const std::filesystem::path& path, const sender::SessionPlayer& player) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::string error;
    if (!writePng(path, player.window(), error)) throw std::runtime_error(path.string() + ": " + error);
}

struct Spread {
    double least, median, most;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

}  // namespace

int runReplay(const Words& words) {
    std::vector<std::string> options{"png", "every", "frames", "speed"};
    options.insert(options.end(), std::begin(VIEW_OPTIONS), std::end(VIEW_OPTIONS));
    const CommandLine line(words, options, {"keep-going"});
    if (line.positional().size() != 1) throw UsageError("replay takes one session file");
    const sender::ViewSettings view = viewFrom(line);
    const int every = line.number("every", 0, 1, 1000000);
    const std::optional<std::string> png = line.text("png");
    if (every > 0 && !png) throw UsageError("--every needs --png OUT to name the pictures");
    const bool keepGoing = line.has("keep-going");
    const std::optional<FrameRange> frames = requestedFrames(line);
    // 0: as fast as the library goes.
    const double speed = line.decimal("speed", 0, 0.01, 100);

    const std::string file = line.positional()[0];
    const SessionInput input = readSessionInput("replay", file);
    const sender::Session& session = input.session;
    const SessionStatistics s = statisticsOf(session);
    const SIZE canvas = sender::canvasSizeOf(session.options);
    const std::vector<std::size_t> ends = sender::frameEnds(session);
    const std::vector<std::uint32_t> times = sender::frameTimes(session);
    const FrameRange range = framesWithin(frames, ends.size());
    std::printf("session %s: encoding %s, view depth %d, canvas %ldx%ld, %s over %.3f s\n", file.c_str(),
                sender::encodingText(session.options.encoding).c_str(), int(session.options.viewBpp),
                long(canvas.cx), long(canvas.cy), counted(ends.size(), "frame").c_str(),
                times.empty() ? 0.0 : times.back() / 1000.0);
    std::printf("  %s: %zu update, %zu copy-rectangle, %zu control, %zu set-option; "
                "%zu tile hits, %zu tile adds\n",
                counted(session.records.size(), "record").c_str(), s.updates, s.copies, s.controls, s.setOptions,
                s.tileHits, s.tileAdds);
    std::printf("  %zu payload bytes in a file of %zu bytes\n", s.payloadBytes, s.fileBytes);

    sender::SessionPlayer player(session, sender::linkedLibrary(), view);
    const pxhost::WindowPixels window = player.window();
    std::printf("  shown turned %d quarters (%s), stretched %d/%d, from (%ld, %ld), in a %dx%d window\n", view.rotation,
                view.rotateBy == sender::RotateBy::InitialRotation ? "initial rotation" : "rotate message",
                view.stretchNumerator, view.stretchDenominator, long(view.origin.x), long(view.origin.y),
                window.width, window.height);
    if (range.first != 1 || range.last != ends.size()) {
        std::printf("  frames %zu to %zu of %zu (the frames before decoded unshown)\n", range.first, range.last,
                    ends.size());
    }

    if (speed > 0) std::printf("  played at %g times the recorded pace\n", speed);

    Progress progress("replay", range.last);
    std::optional<FramePace> pace;
    FailureReporter failures("replay", file, input);
    std::vector<double> decodeMs, paintMs;
    std::size_t next = 0, pictures = 0;
    for (std::size_t frame = 1; frame <= range.last; ++frame) {
        const bool shown = frame >= range.first;
        if (shown && speed > 0) {
            if (!pace) pace.emplace(times[frame - 1], speed);
            pace->waitFor(times[frame - 1]);
        }
        const sender::PlayTimes before = player.times();
        try {
            for (; next < ends[frame - 1]; ++next) player.play(next);
        } catch (const sender::SessionPlayError& e) {
            progress.finish();
            failures.report(frame, next, e);
            if (png) {
                player.settle();
                writePicture(framePicture(*png, frame, "failed-"), player);
                std::fprintf(stderr, "  the window at the failure: %s\n",
                             framePicture(*png, frame, "failed-").string().c_str());
            }
            if (!keepGoing) return 1;
            player.sync();
            next = ends[frame - 1];
        }
        if (!shown) continue;
        player.paint();
        const sender::PlayTimes& after = player.times();
        decodeMs.push_back((after.decodeSeconds - before.decodeSeconds) * 1000);
        paintMs.push_back((after.paintSeconds - before.paintSeconds) * 1000);
        if (every > 0 && (frame - range.first + 1) % std::size_t(every) == 0) {
            player.settle();
            writePicture(framePicture(*png, frame), player);
            ++pictures;
        }
        progress.show(frame);
    }
    player.settle();
    progress.finish();
    const sender::PlayTimes& t = player.times();
    const Spread decode = spreadOf(decodeMs), paint = spreadOf(paintMs);
    std::printf("  decode ms per frame: least %.3f, median %.3f, most %.3f (all %.1f)\n", decode.least,
                decode.median, decode.most, t.decodeSeconds * 1000);
    std::printf("  paint ms per frame:  least %.3f, median %.3f, most %.3f (all %.1f)\n", paint.least,
                paint.median, paint.most, t.paintSeconds * 1000);
    if (png) {
        writePicture(*png, player);
        std::printf("  picture of the window: %s", png->c_str());
        if (pictures > 0) {
            std::printf(", every %s: %s and on (%s)", counted(std::size_t(every), "frame").c_str(),
                        framePicture(*png, range.first + std::size_t(every) - 1).string().c_str(),
                        counted(pictures, "picture").c_str());
        }
        std::printf("\n");
    }
    if (every > 0 && pictures == 0) {
        std::fprintf(stderr, "pixora replay: warning: no frame pictures: --every %d is past the %s played\n", every,
                     counted(range.last - range.first + 1, "frame").c_str());
    }
    if (failures.count() > 0) {
        std::printf("  %s, each followed by a sync message and the next frame\n",
                    counted(failures.count(), "failed message").c_str());
        return 1;
    }
    return 0;
}

}  // namespace tool
