// Where the frames of a recording come from: PNG pictures, or the screen of
// a live display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sender/demo_desktop.h"

namespace tool {

struct FrameSource {
    std::string description;  // "PNG pictures", "the X display :1"
    std::size_t count;
    // Frame i and the time it arrives, from the first frame's.
    std::function<sender::Picture(std::size_t i, std::uint32_t& timeMs)> frame;
    // What frame i is called in a failure.
    std::function<std::string(std::size_t i)> nameOf;
};

// Frames of a live X display (":0"), intervalMs apart; each arrives when it
// was taken. Linux only: elsewhere it throws UsageError saying so.
FrameSource x11Source(const std::string& display, std::size_t frames, int intervalMs);

}  // namespace tool
