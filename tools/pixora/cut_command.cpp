// pixora cut: frames A to B of a session as a session of their own, starting
// with the screen decoder's state at A.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "counted.h"
#include "sender/session_cut.h"
#include "session_input.h"
#include "session_statistics.h"

namespace tool {

int runCut(const Words& words) {
    const CommandLine line(words, {"frames"});
    if (line.positional().size() != 2) throw UsageError("cut takes the session file to read and the one to write");
    const std::optional<FrameRange> frames = requestedFrames(line);
    if (!frames) throw UsageError("cut needs --frames A-B");
    const std::string in = line.positional()[0], out = line.positional()[1];
    const SessionInput input = readSessionInput("cut", in);
    const FrameRange range = framesWithin(frames, sender::frameEnds(input.session).size());

    const sender::CutSession cut = sender::cutSession(input.session, range.first, range.last, sender::linkedLibrary());
    if (cut.firstFrame != range.first) {
        std::fprintf(stderr,
                     "pixora cut: warning: the cut starts at frame %zu, not %zu: after frame %zu the library could "
                     "not save its inflate state (a run or inflated bytes go on into the next message)\n",
                     cut.firstFrame, range.first, range.first - 1);
    }
    sender::writeSessionFile(out, cut.session);
    const SessionStatistics s = statisticsOf(cut.session);
    std::printf("cut %s: frames %zu to %zu of %s into %s: %s (%s of the decoder's state), a file of %zu bytes\n",
                in.c_str(), cut.firstFrame, range.last, in.c_str(), out.c_str(),
                counted(cut.session.records.size(), "record").c_str(), counted(s.states, "record").c_str(),
                s.fileBytes);
    return 0;
}

}  // namespace tool
