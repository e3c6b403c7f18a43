// pixora demo: the synthetic desktop sent in each encoding, decoded by the
// library into a window as a viewer does, and checked against the frames the
// sender meant: exactly for the lossless encodings, by PSNR for 'T'.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "demo_request.h"
#include "png_file.h"
#include "sender/demo_compare.h"
#include "sender/demo_session.h"
#include "sender/session_player.h"
#include "session_statistics.h"

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

struct EncodingResult {
    SessionStatistics statistics;
    std::size_t rawBytes = 0;  // the frames in the canvas format
    double encodeSeconds = 0;
    sender::PlayTimes times;
    double worstPsnr = INFINITY;
    std::string failure;  // empty when every frame matched
};

std::string checkText(char encoding, const EncodingResult& r) {
    if (!r.failure.empty()) return "FAILED: " + r.failure;
    if (encoding != 'T') return "exact";
    char text[64];
    std::snprintf(text, sizeof text, "PSNR >= %.1f dB (limit %.0f)", r.worstPsnr, sender::DEMO_TIGHT_MIN_PSNR);
    return text;
}

// Sends, plays and checks one encoding; the last window picture goes to png.
// Fills result as it goes, so that a failure still shows what came before.
void runEncoding(const sender::DemoSettings& settings, const std::filesystem::path& png, EncodingResult& result) {
    const Clock::time_point start = Clock::now();
    const sender::DemoSession demo = sender::buildDemoSession(settings);
    result.encodeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.statistics = statisticsOf(demo.session);
    const sender::DemoCanvas canvas(settings.width, settings.height, sender::demoBitDepth(settings.encoding));
    result.rawBytes = std::size_t(settings.frames) * canvas.bytes().size();

    sender::SessionPlayer player(demo.session, sender::linkedLibrary());
    const sender::PlayTimes& times = player.times();
    std::size_t next = 0;
    for (int frame = 0; frame < settings.frames; ++frame) {
        for (; next < demo.frameEnds[std::size_t(frame)]; ++next) player.play(next);
        player.paint();
        result.times = times;

        const sender::DemoCanvas expected = sender::demoFrame(settings, frame);
        const sender::FrameComparison c = sender::compareWindow(player.window(), expected);
        result.worstPsnr = std::min(result.worstPsnr, c.psnr);
        const bool matches =
            settings.encoding == 'T' ? c.psnr >= sender::DEMO_TIGHT_MIN_PSNR : c.differingPixels == 0;
        if (!matches && result.failure.empty()) {
            char text[128];
            std::snprintf(text, sizeof text, "frame %d: %zu pixels differ, PSNR %.1f dB", frame,
                          c.differingPixels, c.psnr);
            result.failure = text;
        }
    }
    std::string error;
    if (!writePng(png, player.window(), error)) {
        std::fprintf(stderr, "pixora: no picture %s: %s\n", png.c_str(), error.c_str());
    }
}

double ms(double seconds) { return seconds * 1000.0; }

}  // namespace

int runDemo(const Words& words) {
    const CommandLine line(words, {"encoding", "width", "height", "frames", "out"});
    if (!line.positional().empty()) throw UsageError("demo takes options only");
    const DemoRequest request = demoRequestFrom(line, "XRZT");
    const std::filesystem::path out = line.text("out").value_or("demo-out");
    std::filesystem::create_directories(out);

    std::printf("pixora demo: a %dx%d synthetic desktop, %d frames, decoded by PixoraMobile into a window\n\n",
                request.width, request.height, request.frames);
    std::printf("enc depth  updates copies tile hits/adds  payload bytes   ratio  encode ms  decode ms  "
                "paint ms  decoded fps  window pixels\n");
    int failures = 0;
    for (const char encoding : request.encodings) {
        const sender::DemoSettings settings = request.settings(encoding);
        const std::filesystem::path png = out / (std::string("demo-") + encoding + ".png");
        EncodingResult r;
        try {
            runEncoding(settings, png, r);
        } catch (const std::exception& e) {
            r.failure = e.what();
        }
        failures += r.failure.empty() ? 0 : 1;
        const SessionStatistics& s = r.statistics;
        const double playSeconds = r.times.decodeSeconds + r.times.paintSeconds;
        std::printf(" %c  %5d  %7zu %6zu %9zu/%-4zu %13zu %7.1f %10.1f %10.1f %9.1f %12.0f  %s\n", encoding,
                    sender::demoBitDepth(encoding), s.updates, s.copies, s.tileHits, s.tileAdds,
                    s.payloadBytes, s.payloadBytes ? double(r.rawBytes) / double(s.payloadBytes) : 0.0,
                    ms(r.encodeSeconds), ms(r.times.decodeSeconds), ms(r.times.paintSeconds),
                    playSeconds > 0 ? request.frames / playSeconds : 0.0, checkText(encoding, r).c_str());
    }
    std::printf("\nratio: the frames' canvas bytes over the payload bytes; pictures of the last frame in %s/\n",
                out.c_str());
    return failures == 0 ? 0 : 1;
}

}  // namespace tool
