// The demo's settings from the command line, shared by demo and record.
#pragma once

#include <string>

#include "command_line.h"
#include "sender/demo_session.h"

namespace tool {

struct DemoRequest {
    std::string encodings;  // letters of X, R, Z and T, each once
    int width;
    int height;
    int frames;

    sender::DemoSettings settings(char encoding) const { return {encoding, width, height, frames}; }
};

// --encoding (one of X, R, Z, T; default: defaultEncodings), --width,
// --height and --frames. Throws UsageError for values out of range.
DemoRequest demoRequestFrom(const CommandLine& line, const std::string& defaultEncodings);

// Throws UsageError when the request sends 'X' frames of this depth that are
// larger than a plain frame carries, before any frame is made.
void refuseOversizedPlainFrames(const DemoRequest& request, int bitDepth);

}  // namespace tool
