#include "frame_pace.h"

#include <thread>

namespace tool {

FramePace::FramePace(std::uint32_t firstMs, double speed)
    : m_start(std::chrono::steady_clock::now()), m_firstMs(firstMs), m_speed(speed) {}

void FramePace::waitFor(std::uint32_t ms) const {
    const std::chrono::duration<double> after((double(ms) - double(m_firstMs)) / 1000.0 / m_speed);
    std::this_thread::sleep_until(m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(after));
}

}  // namespace tool
