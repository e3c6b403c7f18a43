#include "frame_pace.h"

#include <thread>

namespace tool {

FramePace::FramePace(std::uint32_t firstMs, double speed)
    : m_start(std::chrono::steady_clock::now()), m_firstMs(firstMs), m_speed(speed) {}

std::chrono::duration<double> FramePace::untilDue(std::uint32_t ms) const {
    const std::chrono::duration<double> after((double(ms) - double(m_firstMs)) / 1000.0 / m_speed);
    return m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(after) -
           std::chrono::steady_clock::now();
}

void FramePace::waitFor(std::uint32_t ms) const {
    const std::chrono::duration<double> left = untilDue(ms);
    if (left.count() > 0) std::this_thread::sleep_for(left);
}

void FramePace::restart(std::uint32_t ms, double speed) {
    m_start = std::chrono::steady_clock::now();
    m_firstMs = ms;
    m_speed = speed;
}

}  // namespace tool
