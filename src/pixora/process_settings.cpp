#include "pixora/process_settings.h"

RelaxedValue<std::int32_t> s_i0Rotate{0};
RelaxedValue<CanvasCreateCallback> s_canvasCreateCallback{nullptr};
RelaxedValue<DecodeStatistics*> s_decodeStatistics{nullptr};
GlobalOptions gOpts{};
RelaxedValue<DWORD> s_lastFlushTick{0};
