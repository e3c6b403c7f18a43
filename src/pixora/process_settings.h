// Values shared by every screen decoder of the process: written on one thread
// (an exported function, a control message, a flush) and read on any thread the
// viewer calls in on. Each is a relaxed atomic: a reader sees the old or the new
// value, never a torn one, and nothing else is ordered by it.
#pragma once

#include <atomic>
#include <cstdint>

#include "pixora/PixoraMobile.h"
#include "win32.h"

template <class T>
class RelaxedValue {
public:
    constexpr explicit RelaxedValue(T value) : m_value(value) {}
    RelaxedValue(const RelaxedValue&) = delete;
    RelaxedValue& operator=(const RelaxedValue&) = delete;

    operator T() const { return m_value.load(std::memory_order_relaxed); }
    RelaxedValue& operator=(T value) {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> m_value;
};

// Set by the exported functions (Pixora.cpp).
extern RelaxedValue<std::int32_t> s_i0Rotate;
extern RelaxedValue<CanvasCreateCallback> s_canvasCreateCallback;
extern RelaxedValue<DecodeStatistics*> s_decodeStatistics;

// Process-wide switches of the remote side, set by its control messages.
struct GlobalOptions {
    RelaxedValue<std::int32_t> Enable3D{0};
};
extern GlobalOptions gOpts;

// Time of the last flush that passed the throttle, shared by all canvases.
extern RelaxedValue<DWORD> s_lastFlushTick;
