#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "counted.h"
#include "frame_source.h"
#include "x11_capture.h"

namespace tool {

FrameSource x11Source(const std::string& display, std::size_t frames, int intervalMs) {
    auto capture = std::make_shared<X11Capture>(display);
    std::printf("recording the X display %s: %dx%d, %s, every %d ms (%s)\n", display.c_str(), capture->width(),
                capture->height(), counted(frames, "frame").c_str(), intervalMs,
                capture->sharedMemory() ? "shared-memory images" : "XGetImage");
    std::fflush(stdout);
    const auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    return {"the X display " + display, frames,
            [capture, start, intervalMs](std::size_t i, std::uint32_t& timeMs) {
                if (i == 0) *start = std::chrono::steady_clock::now();
                std::this_thread::sleep_until(*start + std::chrono::milliseconds(std::int64_t(i) * intervalMs));
                const auto taken = std::chrono::steady_clock::now();
                sender::Picture picture = capture->grab();
                timeMs = std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(taken - *start).count());
                return picture;
            },
            [display](std::size_t i) { return "the X display " + display + ", frame " + std::to_string(i + 1); }};
}

}  // namespace tool
