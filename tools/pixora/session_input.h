// What replay, info, cut and view share: the session file read with its
// layout (a file cut short is taken with a warning), and the frames chosen
// with --frames A-B.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "command_line.h"
#include "sender/session_file.h"

namespace tool {

struct SessionInput {
    sender::Session session;
    sender::SessionFileLayout layout;
};

// Reads the file; when it ends early, warns on standard error, as
// "pixora COMMAND: warning: ...", and keeps its whole records.
SessionInput readSessionInput(const std::string& command, const std::string& file);

// Frames first to last, counted from 1 and both included.
struct FrameRange {
    std::size_t first;
    std::size_t last;
};

// --frames A-B as asked, before the session is read; nullopt when absent.
// Throws UsageError for anything but whole numbers with 1 <= A <= B.
std::optional<FrameRange> requestedFrames(const CommandLine& line);
// The frames asked for in a session of this many frames: all when none were
// asked for. Throws UsageError for a range past its last frame.
FrameRange framesWithin(const std::optional<FrameRange>& requested, std::size_t frames);

}  // namespace tool
