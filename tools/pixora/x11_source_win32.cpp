#include "command_line.h"
#include "frame_source.h"

namespace tool {

// An X display is what a Linux desktop draws on; a Windows desktop is none.
FrameSource x11Source(const std::string& display, std::size_t, int) {
    throw UsageError("--from-x11 " + display + ": the X display is Linux's; on Windows record PNG pictures (--from)");
}

}  // namespace tool
