// Frames played at the pace they were recorded, or faster or slower.
#pragma once

#include <chrono>
#include <cstdint>

namespace tool {

class FramePace {
public:
    // From now on, a frame recorded at firstMs plays now, and the others
    // (recorded ms - firstMs) / speed later.
    FramePace(std::uint32_t firstMs, double speed);

    // How long until the frame recorded at ms is due; zero or less when it is.
    std::chrono::duration<double> untilDue(std::uint32_t ms) const;
    // Waits until the frame recorded at ms is due; at once when it is late.
    void waitFor(std::uint32_t ms) const;

    double speed() const { return m_speed; }
    // From now on, the frame recorded at ms plays now, the others at speed.
    void restart(std::uint32_t ms, double speed);

private:
    std::chrono::steady_clock::time_point m_start;
    std::uint32_t m_firstMs;
    double m_speed;
};

}  // namespace tool
