// A screen decoder made by Pixora_Create and owned by a unit suite, which sees
// it as the DecoderImpl it is; Pixora_Delete destroys it.
#pragma once

#include <memory>

#include "pixora/DecorderThread.h"
#include "pixora/PixoraMobile.h"

namespace pxtest {

struct PixoraDeleter {
    void operator()(DecoderImpl* decoder) const { Pixora_Delete(decoder->asInterface()); }
};
using ScreenDecoder = std::unique_ptr<DecoderImpl, PixoraDeleter>;

// Null when Pixora_Create fails.
inline ScreenDecoder createScreenDecoder(const DecoderOptions& options, HWND window) {
    return ScreenDecoder(DecoderImpl::fromInterface(Pixora_Create(&options, window)));
}

}  // namespace pxtest
