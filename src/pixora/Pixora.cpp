// The exported functions and the process-wide settings they keep.
#include "build_version.h"
#include "pixora/PixoraMobile.h"
#include "process_settings.h"
#include "utils/logger.h"

std::int32_t s_i0Rotate = 0;
CanvasCreateCallback s_canvasCreateCallback = nullptr;
DecodeStatistics* s_decodeStatistics = nullptr;

PIXORA_API std::uint32_t Pixora_GetVersion() {
    PX_TRACE_SCOPE("Pixora_GetVersion");
    return versionFromBuildDate(__DATE__);
}

PIXORA_API std::int32_t Pixora_SetDebug(const DebugRequest* request) {
    PX_TRACE_SCOPE("Pixora_SetDebug");
    if (request == nullptr) {
        return 0;
    }
    switch (request->command) {
    case DEBUG_NOP:
        return 1;
    case DEBUG_CRASH_TEST:
        return 1;
    case DEBUG_SET_STATISTICS:
        s_decodeStatistics = request->statistics.pointer;
        return 1;
    default:
        return 0;
    }
}

PIXORA_API std::int32_t Pixora_SetSeamless() {
    PX_TRACE_SCOPE("Pixora_SetSeamless");
    return 1;
}

PIXORA_API std::int32_t Pixora_SetInitRotate(std::int32_t rotation) {
    s_i0Rotate = rotation;
    return rotation;
}

PIXORA_API CanvasCreateCallback Pixora_SetCanvasCreateCallbak(CanvasCreateCallback callback) {
    s_canvasCreateCallback = callback;
    return callback;
}
