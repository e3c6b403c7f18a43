// Settings that the exported functions change for every screen decoder of the
// process. Plain variables: each is written by one exported function and read
// by the decoders on whatever thread the viewer calls them.
#pragma once

#include <cstdint>

#include "pixora/PixoraMobile.h"

extern std::int32_t s_i0Rotate;
extern CanvasCreateCallback s_canvasCreateCallback;
extern DecodeStatistics* s_decodeStatistics;
