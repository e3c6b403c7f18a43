// pixora info: the library the tool runs on and its exported functions, or
// what a session file holds.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "pixora/PixoraMobile.h"
#include "counted.h"
#include "library_module.h"
#include "sender/session_file.h"
#include "session_input.h"
#include "session_json.h"
#include "session_statistics.h"
#include "version_text.h"

namespace tool {

namespace {

struct Export {
    const char* name;
    const void* address;
};

void printOptions(const DecoderOptions& o) {
    std::printf("options: flags 0x%X, encoding %s, view depth %d, host depth %d, screen (%ld, %ld, %ld, %ld), "
                "server ratio %d/%d, %d tile slots, desktop rotation %d, JPEG quality %d/%d\n",
                unsigned(o.flags), sender::encodingText(o.encoding).c_str(), int(o.viewBpp), int(o.hostBpp), long(o.screenRect.left),
                long(o.screenRect.top), long(o.screenRect.right), long(o.screenRect.bottom),
                int(o.serverRatio.numerator), int(o.serverRatio.denominator), int(o.cacheCount),
                int(o.deskRotate), int(o.jpegQualityA), int(o.jpegQualityB));
}

// What the header's count counts for this message.
const char* countName(const sender::SessionRecord& r, const DecoderOptions& options) {
    const MessageHeader h = sender::messageHeaderOf(r.message);
    switch (r.kind) {
    case sender::RecordKind::TileCache: return "tile records";
    case sender::RecordKind::CopyRect: return "rectangles";
    case sender::RecordKind::Control: return h.type == MSG_PALETTE ? "palette entries" : h.type == MSG_CLIP ? "clip rectangles" : "";
    case sender::RecordKind::Update:
        if (options.encoding == 'X') return "";
        if (options.encoding == 'T' && (h.param & 1) != 0) return "table bytes";
        return "rectangles";
    case sender::RecordKind::SetOption:
    case sender::RecordKind::StreamState:
    case sender::RecordKind::CacheState:
    case sender::RecordKind::CursorState:
    case sender::RecordKind::Canvas: return "";
    }
    return "";
}

void printRecord(std::size_t index, const sender::SessionRecord& r, const DecoderOptions& options) {
    std::printf("%6zu  %9.3f  %-15s", index, r.timeMs / 1000.0, sender::recordKindName(r.kind));
    if (sender::isStateRecord(r.kind)) {
        std::printf("state of %zu bytes, restored before the first message\n", r.message.size());
        return;
    }
    if (r.kind == sender::RecordKind::SetOption) {
        const DecoderOptions o = sender::optionsFromBytes(
            std::span<const std::uint8_t, sender::OPTIONS_BYTES>(r.message.data(), sender::OPTIONS_BYTES));
        std::printf("flags 0x%X, encoding %s, view depth %d, screen %ldx%ld\n", unsigned(o.flags),
                    sender::encodingText(o.encoding).c_str(), int(o.viewBpp), long(o.screenRect.right - o.screenRect.left),
                    long(o.screenRect.bottom - o.screenRect.top));
        return;
    }
    const MessageHeader h = sender::messageHeaderOf(r.message);
    std::printf("type %3u  param %3u  count %5u  payload %8zu bytes", h.type, h.param, h.count, r.payloadSize);
    if (r.kind == sender::RecordKind::Update && options.encoding == 'X') {
        std::printf("  plain frame of %u bytes", unsigned(h.param) | unsigned(h.count) << 8);
    } else if (const char* counted = countName(r, options); *counted != 0) {
        std::printf("  %s %u", counted, h.count);
    }
    if (r.kind == sender::RecordKind::Control) std::printf("  record of %zu bytes", r.message.size());
    std::printf("\n");
}

// The log file the library opened for this process when it was loaded:
// "PixoraMobile-<date>.<time>-pid<this process>.log" in "pixoralog" beside it.
std::string logFileOf(const std::string& libraryPath) {
    const std::size_t separator = libraryPath.find_last_of("/\\");
    const std::string directory = libraryPath.substr(0, separator + 1) + "pixoralog";
    const char slash = separator == std::string::npos ? '/' : libraryPath[separator];
    const std::string pattern = directory + slash + "PixoraMobile-*-pid" +
                                std::to_string(GetCurrentProcessId()) + ".log";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return directory + slash + found.cFileName;
}

int describeSession(const std::string& file, const CommandLine& line) {
    const std::optional<FrameRange> frames = requestedFrames(line);
    if (line.has("json") && line.has("summary")) throw UsageError("--json lists everything: no --summary with it");
    const SessionInput input = readSessionInput("info", file);
    const sender::Session& session = input.session;
    const SessionStatistics s = statisticsOf(session);
    const std::vector<std::size_t> ends = sender::frameEnds(session);
    const FrameRange range = framesWithin(frames, ends.size());
    if (line.has("json")) {
        writeSessionJson(file, input, range);
        return 0;
    }
    const std::vector<std::uint32_t> times = sender::frameTimes(session);
    std::printf("session %s: %s, %s over %.3f s, %zu payload bytes, a file of %zu bytes (version %u)\n",
                file.c_str(), counted(session.records.size(), "record").c_str(), counted(ends.size(), "frame").c_str(),
                times.empty() ? 0.0 : times.back() / 1000.0, s.payloadBytes, s.fileBytes, input.layout.version);
    printOptions(session.options);
    std::printf("messages: %zu update, %zu copy-rectangle, %zu control, %zu set-option; %zu tile hits, %zu tile adds",
                s.updates, s.copies, s.controls, s.setOptions, s.tileHits, s.tileAdds);
    if (s.states > 0) std::printf("; %s of the decoder's state", counted(s.states, "record").c_str());
    std::printf("\n");
    if (line.has("summary")) return 0;
    const std::size_t begin = range.first == 1 ? 0 : ends[range.first - 2];
    const std::size_t end = ends.empty() ? 0 : ends[range.last - 1];
    if (range.first != 1 || range.last != ends.size()) {
        std::printf("frames %zu to %zu: records %zu to %zu\n", range.first, range.last, begin, end - 1);
    }
    std::printf("\n index     time s  kind\n");
    for (std::size_t i = begin; i < end; ++i) printRecord(i, session.records[i], session.options);
    return 0;
}

}  // namespace

int runInfo(const Words& words) {
    const CommandLine line(words, {"frames"}, {"summary", "json"});
    if (line.positional().size() > 1) throw UsageError("info takes at most one session file");
    if (line.positional().size() == 1) return describeSession(line.positional()[0], line);
    if (line.has("summary") || line.has("frames") || line.has("json")) {
        throw UsageError("--summary, --json and --frames are for a session file");
    }

    const Export exports[] = {
        {"Pixora_Create", reinterpret_cast<const void*>(&Pixora_Create)},
        {"Pixora_Delete", reinterpret_cast<const void*>(&Pixora_Delete)},
        {"Pixora_GetVersion", reinterpret_cast<const void*>(&Pixora_GetVersion)},
        {"Pixora_SetDebug", reinterpret_cast<const void*>(&Pixora_SetDebug)},
        {"Pixora_SetSeamless", reinterpret_cast<const void*>(&Pixora_SetSeamless)},
        {"Pixora_SetInitRotate", reinterpret_cast<const void*>(&Pixora_SetInitRotate)},
        {"Pixora_SetCanvasCreateCallbak", reinterpret_cast<const void*>(&Pixora_SetCanvasCreateCallbak)},
    };
    std::printf("PixoraMobile %s (version number %u)\n", libraryVersion().c_str(), unsigned(Pixora_GetVersion()));

    const HMODULE library = libraryModule(exports[2].address);
    char path[4096] = "";
    if (library == nullptr || GetModuleFileNameA(library, path, sizeof path) == 0) {
        std::printf("library: not found\n");
        return 1;
    }
    const std::string log = logFileOf(path);
    std::printf("library: %s\nlog file: %s\nexported functions:\n", path,
                log.empty() ? "none (switched off in info.ini beside the library)" : log.c_str());
    int elsewhere = 0;
    for (const Export& e : exports) {
        const void* address = exportedAddress(library, e.name, e.address);
        const bool inLibrary = address != nullptr && moduleOf(address) == library;
        elsewhere += inLibrary ? 0 : 1;
        std::printf("  %-30s %p%s\n", e.name, address, inLibrary ? "" : "  (not in the library)");
    }
    return elsewhere == 0 ? 0 : 1;
}

}  // namespace tool
