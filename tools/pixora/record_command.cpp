// pixora record: a demo session written to a session file.
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "demo_request.h"
#include "sender/session_file.h"
#include "session_statistics.h"

namespace tool {

int runRecord(const Words& words) {
    const CommandLine line(words, {"encoding", "width", "height", "frames"});
    if (line.positional().size() != 1) throw UsageError("record takes one file name");
    const DemoRequest request = demoRequestFrom(line, "Z");
    const sender::DemoSettings settings = request.settings(request.encodings[0]);

    const sender::DemoSession demo = sender::buildDemoSession(settings);
    sender::writeSessionFile(line.positional()[0], demo.session);
    const SessionStatistics s = statisticsOf(demo.session);
    std::printf("recorded %s: '%c', %dx%d, %d frames, %zu records, %zu bytes\n", line.positional()[0].c_str(),
                settings.encoding, settings.width, settings.height, settings.frames,
                demo.session.records.size(), s.fileBytes);
    return 0;
}

}  // namespace tool
