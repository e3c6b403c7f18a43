/*
 * Loads a session file together with its layout and settles which frames a command works on. The
 * choice of frames takes two steps: the range is parsed from the command line alone, and is held
 * against the session's frame count only once that is known.
 */
#include "session_input.h"

#include <cstdio>

#include "counted.h"

namespace tool {

SessionInput readSessionInput(const std::string& command, const std::string& file) {
    SessionInput input;
    input.session = sender::readSessionFile(file, &input.layout);
    if (!input.layout.truncation.empty()) {
        std::fprintf(stderr, "pixora %s: warning: %s ends early, %s kept: %s\n", command.c_str(), file.c_str(),
                     counted(input.session.records.size(), "whole record").c_str(),
                     input.layout.truncation.c_str());
    }
    return input;
}

std::optional<FrameRange> requestedFrames(const CommandLine& line) {
    if (!line.has("frames")) return std::nullopt;
    const auto [first, last] = line.pair("frames", '-', {1, 1}, 1, 1000000000);
    // Equal ends pass, so 5-5 asks for frame 5 alone, while 5-4 is refused.
    if (first > last) throw UsageError("--frames takes A-B with A <= B, not \"" + *line.text("frames") + "\"");
    return FrameRange{std::size_t(first), std::size_t(last)};
}

FrameRange framesWithin(const std::optional<FrameRange>& requested, std::size_t frames) {
    // For a session of no frames this gives 1 to 0, a range that holds nothing.
    if (!requested) return {1, frames};
    if (requested->last > frames) {
        throw UsageError("--frames " + std::to_string(requested->first) + "-" + std::to_string(requested->last) +
                         " runs past the session's " + counted(frames, "frame"));
    }
    return *requested;
}

}  // namespace tool
