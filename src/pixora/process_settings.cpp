#include "pixora/process_settings.h"

alignas(64) RelaxedValue<std::int32_t> s_i0Rotate{0};
RelaxedValue<CanvasCreateCallback> s_canvasCreateCallback{nullptr};
RelaxedValue<DecodeStatistics*> s_decodeStatistics{nullptr};
GlobalOptions gOpts{};
// Written at every flush of a reduced view on any screen's thread: a cache
// line of its own, so that the writes do not evict the values above, which
// every screen reads for every message.
alignas(64) RelaxedValue<DWORD> s_lastFlushTick{0};
