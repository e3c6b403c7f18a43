// The viewer's view from the command line, shared by replay and view:
// --rotate, --rotate-by, --stretch, --origin and --window.
#pragma once

#include "command_line.h"
#include "sender/session_player.h"

namespace tool {

// The option names, for a CommandLine.
inline const char* const VIEW_OPTIONS[] = {"rotate", "rotate-by", "stretch", "origin", "window"};

// Throws UsageError for values out of range and --rotate-by without --rotate.
sender::ViewSettings viewFrom(const CommandLine& line);

}  // namespace tool
