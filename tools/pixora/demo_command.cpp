// pixora demo: the synthetic desktop sent in each encoding, decoded by the
// library into a window as a viewer does, and checked against the frames the
// sender meant: exactly where the path is lossless, by PSNR for 'T' and by
// the average error where the window is reduced. Then the same desktop in
// the 8-bit palette view, turned a quarter and at half size.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "demo_request.h"
#include "png_file.h"
#include "progress.h"
#include "sender/demo_compare.h"
#include "sender/demo_session.h"
#include "sender/rectangle_encoder.h"
#include "sender/session_player.h"
#include "session_statistics.h"

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

// HALFTONE averages each 2x2 block; only its rounding may differ from ours.
// 'T' adds what its JPEG images lose (at quality 90, about 1 of 255).
constexpr double HALF_SIZE_MAX_MEAN_ERROR = 1.0;
constexpr double TIGHT_HALF_SIZE_MAX_MEAN_ERROR = 5.0;

struct View {
    std::string name;  // the picture is demo-<name>.png
    sender::DemoSettings settings;
    sender::ViewSettings view;
};

struct ViewResult {
    SessionStatistics statistics;
    std::size_t rawBytes = 0;  // the frames in the canvas format
    double encodeSeconds = 0;
    sender::PlayTimes times;
    double worstPsnr = INFINITY;
    double worstMeanError = 0;
    std::string failure;  // empty when every frame passed its check
};

int reductionOf(const View& v) { return v.view.stretchDenominator / v.view.stretchNumerator; }

bool lossy(const View& v) { return v.settings.encoding == 'T' || reductionOf(v) > 1; }

double meanErrorLimit(const View& v) {
    return v.settings.encoding == 'T' ? TIGHT_HALF_SIZE_MAX_MEAN_ERROR : HALF_SIZE_MAX_MEAN_ERROR;
}

bool passes(const View& v, const sender::FrameComparison& c) {
    if (reductionOf(v) > 1) return c.meanError <= meanErrorLimit(v);
    if (v.settings.encoding == 'T') return c.psnr >= sender::DEMO_TIGHT_MIN_PSNR;
    return c.differingPixels == 0;
}

std::string checkText(const View& v, const ViewResult& r) {
    if (!r.failure.empty()) return "FAILED: " + r.failure;
    char text[96];
    if (reductionOf(v) > 1) {
        std::snprintf(text, sizeof text, "mean error <= %.2f (limit %.2f)", r.worstMeanError, meanErrorLimit(v));
    } else if (lossy(v)) {
        std::snprintf(text, sizeof text, "PSNR >= %.1f dB (limit %.0f)", r.worstPsnr, sender::DEMO_TIGHT_MIN_PSNR);
    } else {
        return "exact";
    }
    return text;
}

// The four encodings, then the extra views of the first encoding asked for
// that has them ('R' when all are).
std::vector<View> viewsFor(const DemoRequest& request) {
    std::vector<View> views;
    for (const char encoding : request.encodings) views.push_back({std::string(1, encoding), request.settings(encoding), {}});
    const char extra = request.encodings.find('R') != std::string::npos ? 'R' : request.encodings[0];
    const std::string e(1, extra);
    if (sender::encodingTakesDepth(extra, 8)) {
        sender::DemoSettings palette = request.settings(extra);
        palette.bitDepth = 8;
        views.push_back({e + "-8bit", palette, {}});
    }
    views.push_back({e + "-rotated", request.settings(extra), {1, 1, 1, {0, 0}, {0, 0}}});
    views.push_back({e + "-half", request.settings(extra), {0, 1, 2, {0, 0}, {0, 0}}});
    return views;
}

// Sends, plays and checks one view; the last window picture goes to png.
// Fills result as it goes, so that a failure still shows what came before.
void runView(const View& v, const std::filesystem::path& png, ViewResult& result) {
    const Clock::time_point start = Clock::now();
    const sender::DemoSession demo = sender::buildDemoSession(v.settings);
    result.encodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.statistics = statisticsOf(demo.session);
    const sender::DemoCanvas canvas(v.settings.width, v.settings.height, sender::demoDepth(v.settings));
    result.rawBytes = std::size_t(v.settings.frames) * canvas.bytes().size();

    sender::SessionPlayer player(demo.session, sender::linkedLibrary(), v.view);
    std::size_t next = 0;
    for (int frame = 0; frame < v.settings.frames; ++frame) {
        for (; next < demo.frameEnds[std::size_t(frame)]; ++next) player.play(next);
        player.settle();
        result.times = player.times();

        const sender::DemoCanvas expected = sender::demoFrame(v.settings, frame);
        const sender::FrameComparison c = sender::compareWindow(player.window(), expected, v.view.rotation, reductionOf(v));
        result.worstPsnr = std::min(result.worstPsnr, c.psnr);
        result.worstMeanError = std::max(result.worstMeanError, c.meanError);
        if (!passes(v, c) && result.failure.empty()) {
            char text[128];
            std::snprintf(text, sizeof text, "frame %d: %zu pixels differ, PSNR %.1f dB, mean error %.2f", frame,
                          c.differingPixels, c.psnr, c.meanError);
            result.failure = text;
        }
    }
    std::string error;
    if (!writePng(png, player.window(), error)) {
        std::fprintf(stderr, "pixora: no picture %s: %s\n", png.string().c_str(), error.c_str());
    }
}

double ms(double seconds) { return seconds * 1000.0; }

}  // namespace

int runDemo(const Words& words) {
    const CommandLine line(words, {"encoding", "width", "height", "frames", "out"});
    if (!line.positional().empty()) throw UsageError("demo takes options only");
    const DemoRequest request = demoRequestFrom(line, "XRZT");
    refuseOversizedPlainFrames(request, sender::demoBitDepth('X'));
    const std::filesystem::path out = line.text("out").value_or("demo-out");
    std::filesystem::create_directories(out);

    std::printf("pixora demo: a %dx%d synthetic desktop, %d frames, decoded by PixoraMobile into a window\n\n",
                request.width, request.height, request.frames);
    std::printf("view       depth  window    updates copies tile hits/adds  payload bytes   ratio  encode ms  "
                "decode ms  paint ms  decoded fps  window check\n");
    const std::vector<View> views = viewsFor(request);
    Progress progress("demo", views.size());
    std::vector<std::string> lines;
    int failures = 0;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const View& v = views[i];
        const std::filesystem::path png = out / ("demo-" + v.name + ".png");
        ViewResult r;
        try {
            runView(v, png, r);
        } catch (const std::exception& e) {
            r.failure = e.what();
        }
        failures += r.failure.empty() ? 0 : 1;
        const SessionStatistics& s = r.statistics;
        const double playSeconds = r.times.decodeSeconds + r.times.paintSeconds;
        const SIZE window = sender::windowSizeOf({v.settings.width, v.settings.height}, v.view);
        char size[32];
        std::snprintf(size, sizeof size, "%ldx%ld", long(window.cx), long(window.cy));
        progress.finish();
        std::printf("%-10s %5d  %-9s %7zu %6zu %9zu/%-4zu %13zu %7.1f %10.1f %10.1f %9.1f %12.0f  %s\n",
                    v.name.c_str(), sender::demoDepth(v.settings), size, s.updates, s.copies, s.tileHits,
                    s.tileAdds, s.payloadBytes, s.payloadBytes ? double(r.rawBytes) / double(s.payloadBytes) : 0.0,
                    ms(r.encodeSeconds), ms(r.times.decodeSeconds), ms(r.times.paintSeconds),
                    playSeconds > 0 ? request.frames / playSeconds : 0.0, checkText(v, r).c_str());
        std::fflush(stdout);
        progress.show(i + 1);
    }
    progress.finish();
    std::printf("\nratio: the frames' canvas bytes over the payload bytes; pictures of the last frame in %s/\n",
                out.string().c_str());
    return failures == 0 ? 0 : 1;
}

}  // namespace tool
