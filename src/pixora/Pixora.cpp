// The exported functions and the process-wide settings they keep.
#include <memory>
#include <new>

#include "pixora/DecorderThread.h"
#include "pixora/build_version.h"
#include "pixora/PixoraMobile.h"
#include "pixora/process_settings.h"
#include "utils/exception_guard.h"
#include "fault_stack.h"
#include "utils/logger.h"
#include "utils/zMiniDump.h"

namespace {

// Built in storage of its own: the constructor raises when the cursor cache
// cannot have its slots, and the storage must go with that failure also on
// Windows, where it runs no destructor. Null when no storage can be had.
DecoderImpl* newDecoder(HWND window) {
    void* storage = ::operator new(sizeof(DecoderImpl), std::nothrow);
    if (storage == nullptr) {
        return nullptr;
    }
    return ns17::releasedOnUnwind([](void* held) { ::operator delete(held); }, storage,
                                  [&] { return new (storage) DecoderImpl(window); });
}

}  // namespace

PIXORA_API IDecoder* PIXORA_CDECL Pixora_Create(const DecoderOptions* options, HWND window) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("Pixora_Create");
    DecoderOptions copy = *options;
    std::unique_ptr<DecoderImpl> decoder(newDecoder(window));
    if (!decoder) {
        PX_LOG(ns17::LOG_E, "null decoder obj");
        return nullptr;
    }
    // The stream of the creating record is always taken.
    copy.flags |= OPT_STREAM;
    // A failure raised inside (the viewer's canvas callback, no memory for an
    // inflater) takes the new screen decoder with it, also on Windows.
    if (ns17::resetOnUnwind(decoder, [&] { return decoder->SetOption(&copy); }) == 0) {
        return nullptr;
    }
    return decoder.release()->asInterface();
}

PIXORA_API std::int32_t PIXORA_CDECL Pixora_Delete(IDecoder* decoder) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("Pixora_Delete");
    if (decoder == nullptr) {
        return 0;
    }
    delete DecoderImpl::fromInterface(decoder);
    return 1;
}

PIXORA_API std::uint32_t PIXORA_CDECL Pixora_GetVersion() {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("Pixora_GetVersion");
    return kBuildVersion;
}

PIXORA_API std::int32_t PIXORA_CDECL Pixora_SetDebug(const DebugRequest* request) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("Pixora_SetDebug");
    if (request == nullptr) {
        return 0;
    }
    switch (request->command) {
    case DEBUG_NOP:
        return 1;
    case DEBUG_CRASH_TEST:
        // The report and dump of a fatal exception, for this thread; it goes on.
        ns17::win32::zMiniDump::reportCrashTest();
        return 1;
    case DEBUG_SET_STATISTICS:
        s_decodeStatistics = request->statistics.pointer;
        return 1;
    default:
        return 0;
    }
}

PIXORA_API std::int32_t PIXORA_CDECL Pixora_SetSeamless() {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("Pixora_SetSeamless");
    return 1;
}

PIXORA_API std::int32_t PIXORA_CDECL Pixora_SetInitRotate(std::int32_t rotation) {
    PX_LIBRARY_ENTRY();
    s_i0Rotate = rotation;
    return rotation;
}

PIXORA_API CanvasCreateCallback PIXORA_CDECL
Pixora_SetCanvasCreateCallbak(CanvasCreateCallback callback) {
    PX_LIBRARY_ENTRY();
    s_canvasCreateCallback = callback;
    return callback;
}
