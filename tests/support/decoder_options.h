// Options records as a viewer fills them for a new screen decoder.
#pragma once

#include "pixora/PixoraMobile.h"

namespace pxtest {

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

}  // namespace pxtest
