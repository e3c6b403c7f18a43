// pixora replay: a session file played through the library into a window,
// shown with the viewer's rotation, stretch, origin and window size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "png_file.h"
#include "progress.h"
#include "sender/session_file.h"
#include "sender/session_player.h"
#include "session_statistics.h"

namespace tool {

namespace {

constexpr int MAX_SIDE = 16384;

sender::ViewSettings viewFrom(const CommandLine& line) {
    sender::ViewSettings view;
    view.rotation = line.number("rotate", 0, 0, 3);
    const std::string rotateBy = line.text("rotate-by").value_or("init");
    if (rotateBy != "init" && rotateBy != "message") {
        throw UsageError("--rotate-by takes init or message, not \"" + rotateBy + "\"");
    }
    view.rotateBy = rotateBy == "init" ? sender::RotateBy::InitialRotation : sender::RotateBy::RotateMessage;
    const auto [numerator, denominator] = line.pair("stretch", '/', {1, 1}, 1, 64);
    view.stretchNumerator = numerator;
    view.stretchDenominator = denominator;
    const auto [x, y] = line.pair("origin", ',', {0, 0}, 0, MAX_SIDE);
    view.origin = {x, y};
    const auto [width, height] = line.pair("window", 'x', {0, 0}, 1, MAX_SIDE);
    view.window = {width, height};
    return view;
}

// OUT-0007.png beside OUT.png, for frame 7.
std::filesystem::path framePicture(const std::filesystem::path& out, std::size_t frame) {
    char number[32];
    std::snprintf(number, sizeof number, "-%04zu", frame);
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
    const CommandLine line(words, {"png", "rotate", "rotate-by", "stretch", "origin", "window", "every"});
    if (line.positional().size() != 1) throw UsageError("replay takes one session file");
    const sender::ViewSettings view = viewFrom(line);
    const int every = line.number("every", 0, 1, 1000000);
    const std::optional<std::string> png = line.text("png");
    if (every > 0 && !png) throw UsageError("--every needs --png OUT to name the pictures");

    const std::string file = line.positional()[0];
    const sender::Session session = sender::readSessionFile(file);
    const SessionStatistics s = statisticsOf(session);
    const SIZE canvas = sender::canvasSizeOf(session.options);
    const std::vector<std::size_t> ends = sender::frameEnds(session);
    std::printf("session %s: encoding '%c', view depth %d, canvas %ldx%ld, %zu frames\n", file.c_str(),
                char(session.options.encoding), int(session.options.viewBpp), long(canvas.cx), long(canvas.cy),
                ends.size());
    std::printf("  %zu records: %zu update, %zu copy-rectangle, %zu control, %zu set-option; "
                "%zu tile hits, %zu tile adds\n",
                session.records.size(), s.updates, s.copies, s.controls, s.setOptions, s.tileHits, s.tileAdds);
    std::printf("  %zu payload bytes in a file of %zu bytes\n", s.payloadBytes, s.fileBytes);

    sender::SessionPlayer player(session, sender::linkedLibrary(), view);
    const pxhost::WindowPixels window = player.window();
    std::printf("  shown turned %d quarters (%s), stretched %d/%d, from (%ld, %ld), in a %dx%d window\n", view.rotation,
                view.rotateBy == sender::RotateBy::InitialRotation ? "initial rotation" : "rotate message",
                view.stretchNumerator, view.stretchDenominator, long(view.origin.x), long(view.origin.y),
                window.width, window.height);

    Progress progress("replay", ends.size());
    std::vector<double> decodeMs, paintMs;
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < ends.size(); ++frame) {
        const sender::PlayTimes before = player.times();
        for (; next < ends[frame]; ++next) player.play(next);
        player.paint();
        const sender::PlayTimes& after = player.times();
        decodeMs.push_back((after.decodeSeconds - before.decodeSeconds) * 1000);
        paintMs.push_back((after.paintSeconds - before.paintSeconds) * 1000);
        if (every > 0 && (frame + 1) % std::size_t(every) == 0) {
            player.settle();
            writePicture(framePicture(*png, frame + 1), player);
        }
        progress.show(frame + 1);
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
        if (every > 0) std::printf(", every %d frames: %s", every, framePicture(*png, std::size_t(every)).c_str());
        std::printf("\n");
    }
    return 0;
}

}  // namespace tool
