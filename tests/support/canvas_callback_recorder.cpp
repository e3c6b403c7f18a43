#include "canvas_callback_recorder.h"

#include <mutex>

namespace pxtest {
namespace {

std::mutex g_mutex;
std::vector<CanvasCallbackCall> g_calls;
std::function<void(std::int32_t, const CanvasInfo*)> g_probe;

void record(std::int32_t phase, const CanvasInfo* info) {
    std::function<void(std::int32_t, const CanvasInfo*)> probe;
    {
        std::lock_guard lock(g_mutex);
        CanvasCallbackCall call{phase, info != nullptr, CanvasInfo{}};
        if (info != nullptr) {
            call.info = *info;
        }
        g_calls.push_back(call);
        probe = g_probe;
    }
    if (probe) {
        probe(phase, info);
    }
}

}  // namespace

CanvasCallbackRecorder::CanvasCallbackRecorder() { clear(); }

CanvasCallbackRecorder::~CanvasCallbackRecorder() {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
    g_probe = nullptr;
}

CanvasCreateCallback CanvasCallbackRecorder::callback() { return &record; }

void CanvasCallbackRecorder::setProbe(std::function<void(std::int32_t, const CanvasInfo*)> probe) {
    std::lock_guard lock(g_mutex);
    g_probe = std::move(probe);
}

std::vector<CanvasCallbackCall> CanvasCallbackRecorder::calls() const {
    std::lock_guard lock(g_mutex);
    return g_calls;
}

std::vector<std::int32_t> CanvasCallbackRecorder::phases() const {
    std::vector<std::int32_t> result;
    for (const auto& call : calls()) {
        result.push_back(call.phase);
    }
    return result;
}

void CanvasCallbackRecorder::clear() {
    std::lock_guard lock(g_mutex);
    g_calls.clear();
    g_probe = nullptr;
}

}  // namespace pxtest
