// pixora record: a session file from PNG frames, or of the demo's desktop.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "counted.h"
#include "demo_request.h"
#include "file_time.h"
#include "frame_source.h"
#include "png_file.h"
#include "progress.h"
#include "sender/demo_session.h"
#include "sender/frame_sender.h"
#include "sender/session_file.h"
#include "session_statistics.h"

namespace tool {

namespace {

namespace fs = std::filesystem;

// The frames named, or the .png files of one folder in name order.
std::vector<fs::path> framePaths(const std::vector<std::string>& named) {
    if (named.size() == 1 && fs::is_directory(named[0])) {
        std::vector<fs::path> paths;
        for (const fs::directory_entry& entry : fs::directory_iterator(named[0])) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (entry.is_regular_file() && extension == ".png") paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        if (paths.empty()) throw std::runtime_error(named[0] + ": no .png files");
        return paths;
    }
    return {named.begin(), named.end()};
}

int depthFrom(const CommandLine& line, char encoding) {
    const int depth = line.number("depth", sender::demoBitDepth(encoding), 8, 32);
    if (!sender::encodingTakesDepth(encoding, depth)) {
        throw UsageError(std::string("encoding ") + encoding + " takes no --depth " + std::to_string(depth) +
                         " (X and R: 8, 16, 24, 32; Z: 8, 16; T: 24)");
    }
    return depth;
}

// When each frame arrives: FPS frames a second, or with --mtime as the files
// were last written, from the first on (a file older than the one before
// arrives with it).
std::vector<std::uint32_t> frameTimesFrom(const CommandLine& line, const std::vector<fs::path>& paths) {
    std::vector<std::uint32_t> times;
    if (!line.has("mtime")) {
        const double fps = line.decimal("fps", 1000.0 / sender::FIXED_FRAME_MS, 0.001, 1000);
        for (std::size_t i = 0; i < paths.size(); ++i) times.push_back(std::uint32_t(std::lround(double(i) * 1000 / fps)));
        return times;
    }
    const std::int64_t first = lastWrittenMs(paths.front());
    std::int64_t last = 0;
    for (const fs::path& path : paths) {
        last = std::max<std::int64_t>(last, lastWrittenMs(path) - first);
        if (last > std::int64_t(UINT32_MAX)) {
            throw std::runtime_error(path.string() + ": written more than 49 days after " + paths.front().string());
        }
        times.push_back(std::uint32_t(last));
    }
    return times;
}

int recordFrames(const std::string& file, const FrameSource& source, char encoding, int depth, int quality) {
    Progress progress("record", source.count);
    std::optional<sender::FrameSender> sender;
    sender::FrameMessages total;
    int scrolls = 0;
    std::uint32_t timeMs = 0;
    for (std::size_t i = 0; i < source.count; ++i) {
        const sender::Picture picture = source.frame(i, timeMs);
        if (!sender) {
            try {
                sender.emplace(sender::FrameSenderSettings{encoding, depth, picture.width, picture.height, quality});
            } catch (const std::invalid_argument& e) {
                throw std::runtime_error(source.nameOf(i) + ": " + e.what());
            }
        } else if (picture.width != sender->viewer().width() || picture.height != sender->viewer().height()) {
            throw std::runtime_error(source.nameOf(i) + ": " + std::to_string(picture.width) + "x" +
                                     std::to_string(picture.height) + " pixels, the frames before are " +
                                     std::to_string(sender->viewer().width()) + "x" +
                                     std::to_string(sender->viewer().height()));
        }
        const sender::FrameMessages sent = sender->send(picture, timeMs);
        scrolls += sent.scrolledRows > 0 ? 1 : 0;
        total.tileHits += sent.tileHits;
        total.tileAdds += sent.tileAdds;
        total.updateRects += sent.updateRects;
        progress.show(i + 1);
    }
    sender::writeSessionFile(file, sender->session());
    progress.finish();
    const SessionStatistics s = statisticsOf(sender->session());
    std::printf("recorded %s: '%c' at %d bits, %dx%d, %s from %s over %.3f s\n", file.c_str(), encoding, depth,
                sender->viewer().width(), sender->viewer().height(), counted(source.count, "frame").c_str(),
                source.description.c_str(), timeMs / 1000.0);
    std::printf("  %d scrolls sent as copy-rectangle messages, %zu tile hits, %zu tile adds, %zu update rectangles\n",
                scrolls, total.tileHits, total.tileAdds, total.updateRects);
    std::printf("  %zu records, %zu payload bytes, a file of %zu bytes\n", sender->session().records.size(),
                s.payloadBytes, s.fileBytes);
    return 0;
}

FrameSource pngSource(const std::vector<fs::path>& paths, const std::vector<std::uint32_t>& times,
                      std::optional<sender::Colour> background) {
    return {"PNG pictures", paths.size(),
            [paths, times, background](std::size_t i, std::uint32_t& timeMs) {
                timeMs = times[i];
                return readPng(paths[i], background);
            },
            [paths](std::size_t i) { return paths[i].string(); }};
}

int recordDemo(const std::string& file, const CommandLine& line, int depth, int quality) {
    const DemoRequest request = demoRequestFrom(line, "R");
    refuseOversizedPlainFrames(request, depth);
    sender::DemoSettings settings = request.settings(request.encodings[0]);
    settings.bitDepth = depth;
    settings.tightQuality = quality;
    Progress progress("record", 1);
    const sender::DemoSession demo = sender::buildDemoSession(settings);
    sender::writeSessionFile(file, demo.session);
    progress.show(1);
    progress.finish();
    const SessionStatistics s = statisticsOf(demo.session);
    std::printf("recorded %s: '%c' at %d bits, %dx%d, %d frames of the demo desktop, %zu records, %zu bytes\n",
                file.c_str(), settings.encoding, depth, settings.width, settings.height, settings.frames,
                demo.session.records.size(), s.fileBytes);
    return 0;
}

}  // namespace

int runRecord(const Words& words) {
    const CommandLine line(words, {"from", "from-x11", "interval", "encoding", "depth", "width", "height", "frames",
                                   "background", "fps", "quality"},
                           {"mtime"});
    if (line.positional().empty()) throw UsageError("record takes the session file to write");
    const std::string file = line.positional()[0];
    const char encoding = demoRequestFrom(line, "R").encodings[0];
    const int depth = depthFrom(line, encoding);
    const int quality = line.number("quality", sender::SENDER_TIGHT_QUALITY, 1, 100);
    if (line.has("quality") && encoding != 'T') throw UsageError("--quality is the JPEG quality of 'T'");
    const std::optional<std::string> from = line.text("from");
    std::optional<sender::Colour> background;
    if (const std::optional<std::string> colour = line.text("background")) {
        background = colourFromText(*colour);
        if (!background) throw UsageError("--background takes #RRGGBB, black or white, not \"" + *colour + "\"");
        if (!from) throw UsageError("--background is for PNG frames (--from)");
    }
    if ((line.has("fps") || line.has("mtime")) && !from) throw UsageError("--fps and --mtime are for PNG frames (--from)");
    if (line.has("interval") && !line.has("from-x11")) throw UsageError("--interval is for --from-x11");
    if (const std::optional<std::string> display = line.text("from-x11")) {
        if (from || line.has("width") || line.has("height")) {
            throw UsageError("--from-x11 records the display's screen: no --from, --width or --height with it");
        }
        if (line.positional().size() != 1) throw UsageError("record takes one file name with --from-x11");
        const int frames = line.number("frames", 30, 1, 100000);
        const int interval = line.number("interval", 100, 1, 3600000);
        return recordFrames(file, x11Source(*display, std::size_t(frames), interval), encoding, depth, quality);
    }
    if (line.has("fps") && line.has("mtime")) throw UsageError("--fps and --mtime each set the frames' times: one of them");
    if (!from) {
        if (line.positional().size() != 1) throw UsageError("record takes one file name without --from");
        return recordDemo(file, line, depth, quality);
    }
    if (line.has("width") || line.has("height") || line.has("frames")) {
        throw UsageError("--width, --height and --frames are the demo's; PNG frames have their own size");
    }
    std::vector<std::string> named{*from};
    named.insert(named.end(), line.positional().begin() + 1, line.positional().end());
    const std::vector<fs::path> paths = framePaths(named);
    return recordFrames(file, pngSource(paths, frameTimesFrom(line, paths), background), encoding, depth, quality);
}

}  // namespace tool
