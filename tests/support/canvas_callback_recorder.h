// Records the canvas-create callback calls as a viewer would see them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace pxtest {

struct CanvasCallbackCall {
    std::int32_t phase;
    bool hasInfo;
    CanvasInfo info;  // a copy; zero when the call had no record
};

// While alive, callback() records every call it receives; one recorder at a
// time per process. Register callback() with Pixora_SetCanvasCreateCallbak.
class CanvasCallbackRecorder {
public:
    CanvasCallbackRecorder();
    ~CanvasCallbackRecorder();
    CanvasCallbackRecorder(const CanvasCallbackRecorder&) = delete;
    CanvasCallbackRecorder& operator=(const CanvasCallbackRecorder&) = delete;

    static CanvasCreateCallback callback();

    // Runs inside each call, after it was recorded (to look at the library's
    // state while the callback runs).
    void setProbe(std::function<void(std::int32_t phase, const CanvasInfo* info)> probe);

    std::vector<CanvasCallbackCall> calls() const;
    std::vector<std::int32_t> phases() const;
    void clear();
};

}  // namespace pxtest
