// Valid update messages that cover a whole canvas in one encoding, as the
// sender builds them: what a screen decoder must decode exactly after a
// failure and a sync. Header-only: the suites that use it link the sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "noise_bytes.h"
#include "sender/flz2_message.h"
#include "sender/plain_frame_message.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/zip_message.h"
#include "update_bytes.h"

namespace pxtest {

// 'T' gives a table block and an image; the others one message.
inline std::vector<UpdateBytes> wholeCanvasMessages(char encoding, int width, int height, int viewBpp) {
    using Bytes = std::vector<std::uint8_t>;
    const int bytes = (viewBpp + 7) / 8;
    const RectHeader whole{0, 0, std::int16_t(width), std::int16_t(height)};
    const Bytes pixels = noiseBytes(11, std::size_t(width) * height * bytes);
    switch (encoding) {
    case 'R': {
        sender::Flz2MessageBuilder builder;
        builder.addRectangle(whole, bytes, pixels, sender::Flz2Chunking::Smaller);
        return {updateBytes(builder.message())};
    }
    case 'Z': {
        // Zip rectangles are at most 16384 pixels wide: the canvas in two halves.
        const std::int16_t half = std::int16_t(width / 2);
        const std::size_t halfBytes = std::size_t(half) * height * bytes;
        const std::vector<sender::ZipRect> rects = {
            {RectHeader{0, 0, half, whole.bottom}, Bytes(pixels.begin(), pixels.begin() + halfBytes)},
            {RectHeader{half, 0, whole.right, whole.bottom},
             Bytes(pixels.begin() + halfBytes, pixels.begin() + 2 * halfBytes)}};
        sender::ZipMessageBuilder builder(bytes);
        return {updateBytes(builder.build({rects})[0])};
    }
    case 'T': {
        sender::TightEncoder encoder(90);
        const Bytes image = encoder.Image(pixels.data(), width, height, width * 3, 3);
        return {updateBytes(sender::makeTightTableBlock(encoder.Tables())),
                updateBytes(sender::makeTightRectangles({{whole, image}}))};
    }
    default: {
        const std::size_t stride = std::size_t(width * viewBpp + 31) / 32 * 4;
        return {updateBytes(sender::makePlainFrame(noiseBytes(11, stride * height)))};
    }
    }
}

}  // namespace pxtest
