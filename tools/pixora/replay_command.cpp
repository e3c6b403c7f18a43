// pixora replay: a session file played through the library into a window.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "png_file.h"
#include "sender/session_file.h"
#include "sender/session_player.h"
#include "session_statistics.h"

namespace tool {

int runReplay(const Words& words) {
    const CommandLine line(words, {"png"});
    if (line.positional().size() != 1) throw UsageError("replay takes one session file");
    const sender::Session session = sender::readSessionFile(line.positional()[0]);
    const SessionStatistics s = statisticsOf(session);
    const SIZE canvas = sender::canvasSizeOf(session.options);
    std::printf("session %s: encoding '%c', view depth %d, canvas %ldx%ld\n", line.positional()[0].c_str(),
                char(session.options.encoding), int(session.options.viewBpp), long(canvas.cx), long(canvas.cy));
    std::printf("  %zu records: %zu update, %zu copy-rectangle, %zu control, %zu set-option; "
                "%zu tile hits, %zu tile adds\n",
                session.records.size(), s.updates, s.copies, s.controls, s.setOptions, s.tileHits, s.tileAdds);
    std::printf("  %zu payload bytes in a file of %zu bytes\n", s.payloadBytes, s.fileBytes);

    sender::SessionPlayer player(session, sender::linkedLibrary());
    for (std::size_t i = 0; i < session.records.size(); ++i) {
        player.play(i);
        if (session.records[i].kind == sender::RecordKind::Update) player.paint();
    }
    player.paint();
    const sender::PlayTimes& t = player.times();
    std::printf("  decoded in %.1f ms, painted in %.1f ms\n", t.decodeSeconds * 1000, t.paintSeconds * 1000);

    if (const auto png = line.text("png")) {
        std::string error;
        if (!writePng(*png, player.window(), error)) {
            std::fprintf(stderr, "pixora: no picture %s: %s\n", png->c_str(), error.c_str());
            return 1;
        }
        std::printf("  picture of the window: %s\n", png->c_str());
    }
    return 0;
}

}  // namespace tool
