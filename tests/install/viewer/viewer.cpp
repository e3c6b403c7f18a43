// A viewer built against an installed PixoraMobile: one plain frame decoded
// into a window and painted, then the window's pixels checked.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pixora/PixoraMobile.h"
#include "posix/host.h"

namespace {

constexpr int WIDTH = 4;
constexpr int HEIGHT = 2;
constexpr std::int32_t FRAME_BYTES = WIDTH * HEIGHT * 4;

struct FrameStream : IPayloadStream {
    std::uint8_t frame[FRAME_BYTES];
    std::int32_t offset = 0;

    std::int32_t Read(void* buffer, std::int32_t length) override {
        if (length < 0 || length > FRAME_BYTES - offset) return 0;
        std::memcpy(buffer, frame + offset, std::size_t(length));
        offset += length;
        return 1;
    }
};

}  // namespace

int main() {
    FrameStream stream;
    for (int i = 0; i < FRAME_BYTES; ++i) stream.frame[i] = std::uint8_t(i % 4 == 3 ? 0 : 16 * i);

    HWND window = pxhost::createWindow(WIDTH, HEIGHT);
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH;
    options.encoding = 'X';
    options.viewBpp = 32;
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.stream.pointer = &stream;
    options.screenRect = {0, 0, WIDTH, HEIGHT};
    IDecoder* decoder = Pixora_Create(&options, window);
    if (decoder == nullptr) {
        std::puts("viewer: Pixora_Create failed");
        return 1;
    }
    pxhost::setPaintHandler(window, [decoder](HWND) { decoder->Paint(); });

    UpdateMessage frame{};  // a plain frame's length is in the header's last three bytes
    frame.param = std::uint8_t(FRAME_BYTES);
    frame.count = std::uint16_t(FRAME_BYTES >> 8);
    const RECT whole{0, 0, WIDTH, HEIGHT};
    decoder->Invalidate(&whole);
    decoder->Decode(&frame);
    pxhost::runMessageLoopOnce();

    const pxhost::WindowPixels pixels = pxhost::windowPixels(window);
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const BYTE* shown = pixels.bits + y * pixels.stride + x * 4;
            const std::uint8_t* sent = stream.frame + (y * WIDTH + x) * 4;
            wrong += std::memcmp(shown, sent, 3) != 0 ? 1 : 0;
        }
    }
    Pixora_Delete(decoder);
    pxhost::destroyWindow(window);
    std::printf("viewer: PixoraMobile %08X, %d of %d pixels wrong\n", unsigned(Pixora_GetVersion()), wrong,
                WIDTH * HEIGHT);
    return wrong == 0 ? 0 : 1;
}
