#include "loaded_copy_decode.h"

#include <cstdint>
#include <cstring>

#include "decoder_options.h"
#include "pixora/PixoraMobile.h"
#include "posix/host.h"

namespace pxtest {
namespace {

constexpr int kWidth = 4;
constexpr int kHeight = 2;
constexpr std::int32_t kFrameBytes = kWidth * kHeight * 4;

struct FrameStream final : IPayloadStream {
    std::uint8_t frame[kFrameBytes];
    std::int32_t offset = 0;

    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (length < 0 || length > kFrameBytes - offset) return 0;
        std::memcpy(buffer, frame + offset, std::size_t(length));
        offset += length;
        return 1;
    }
};

CanvasInfo g_canvasCopy;
const CanvasInfo* g_canvas = nullptr;

void onCanvas(std::int32_t phase, const CanvasInfo* info) {
    if (phase == 1 && info != nullptr) {
        g_canvasCopy = *info;
        g_canvas = &g_canvasCopy;
    }
}

}  // namespace

bool decodesAPlainFrame(HMODULE library) {
    const auto create = exportedBy<decltype(&Pixora_Create)>(library, "Pixora_Create");
    const auto destroy = exportedBy<decltype(&Pixora_Delete)>(library, "Pixora_Delete");
    const auto setCallback = exportedBy<decltype(&Pixora_SetCanvasCreateCallbak)>(library, "Pixora_SetCanvasCreateCallbak");
    if (create == nullptr || destroy == nullptr || setCallback == nullptr) return false;

    FrameStream stream;
    for (int i = 0; i < kFrameBytes; ++i) stream.frame[i] = std::uint8_t(i % 4 == 3 ? 0 : 16 * i);
    g_canvas = nullptr;
    const CanvasCreateCallback previous = setCallback(&onCanvas);
    HWND window = pxhost::createWindow(kWidth, kHeight);
    const DecoderOptions options = screenOptions('X', kWidth, kHeight, 32, 32, &stream);
    IDecoder* decoder = create(&options, window);
    bool decoded = false;
    if (decoder != nullptr) {
        UpdateMessage frame{};  // a plain frame's length is in the header's last three bytes
        frame.param = std::uint8_t(kFrameBytes);
        frame.count = std::uint16_t(kFrameBytes >> 8);
        decoder->Decode(&frame);
        // A plain frame is read straight into the canvas memory, rows of 16 bytes.
        decoded = g_canvas != nullptr && stream.offset == kFrameBytes;
        const auto* canvas = decoded ? static_cast<const std::uint8_t*>(g_canvas->bits.pointer) : nullptr;
        for (int i = 0; decoded && i < kFrameBytes; i += 4) {
            decoded = std::memcmp(canvas + i, stream.frame + i, 3) == 0;
        }
        destroy(decoder);
    }
    pxhost::destroyWindow(window);
    setCallback(previous);
    return decoded;
}

}  // namespace pxtest
