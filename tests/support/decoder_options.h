// Options records: as a viewer fills them for a screen decoder, and the part
// of one that the factory of the rectangle decoders reads.
#pragma once

#include <cstdint>

#include "pixora/PixoraMobile.h"

namespace pxtest {

// The letter and the depths.
inline DecoderOptions rectangleDecoderOptions(std::int32_t encoding, std::int32_t viewBpp,
                                              std::int32_t hostBpp) {
    DecoderOptions options{};
    options.encoding = encoding;
    options.viewBpp = viewBpp;
    options.hostBpp = hostBpp;
    return options;
}

// Decoder, view depth and a 1/1 server-side stretch: what a first option set carries.
inline DecoderOptions screenOptions(char encoding, int width, int height, int viewBpp, int hostBpp,
                                    IPayloadStream* stream) {
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH | OPT_STREAM;
    options.encoding = encoding;
    options.viewBpp = viewBpp;
    options.hostBpp = hostBpp;
    options.serverRatio = {1, 1, {0, 0}};
    options.stream.pointer = stream;
    options.screenRect = {0, 0, width, height};
    return options;
}

// The options and a tile cache of `slots` slots.
inline DecoderOptions withTileCache(DecoderOptions options, int slots) {
    options.flags |= OPT_CACHE;
    options.cacheCount = slots;
    return options;
}

}  // namespace pxtest
