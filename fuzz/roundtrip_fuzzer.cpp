// Fuzzed pixels through the sender's encoder of one lossless encoding
// (FUZZ_ENCODING 'X', 'R' or 'Z') and back through the library: after every
// message the canvas must hold exactly what was sent, and nothing else may
// have changed.
//
//   input := depth (1) width-1 (1) height-1 (1) message*
//   'X' message := body (the frame: the canvas's rows, cycled to fill it)
//   'R', 'Z' message := count-1 (1) rect*
//   rect := left top width height (1 each, folded onto the canvas) mode (1) body
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "screen_keeper.h"
#include "sender/flz2_message.h"
#include "sender/plain_frame_message.h"
#include "sender/zip_message.h"

namespace {

using pxfuzz::FuzzInput;

#if FUZZ_ENCODING == 'Z'
constexpr std::int32_t kDepths[] = {8, 16, 15};
#else
constexpr std::int32_t kDepths[] = {8, 16, 24, 32, 15};
#endif
constexpr int kMaxHeight = 64;

struct Canvas {
    std::uint8_t* bits;
    std::size_t stride;
    int width;
    int height;
    int bytesPerPixel;

    std::vector<std::uint8_t> bytes() const { return {bits, bits + stride * std::size_t(height)}; }
};

Canvas canvasOf(const pxfuzz::Screen& screen) {
    const BITMAPINFOHEADER& h = screen.canvas.header;
    const auto stride = static_cast<std::size_t>((h.biWidth * h.biBitCount + 31) / 32 * 4);
    return {static_cast<std::uint8_t*>(screen.canvas.bits.pointer), stride, h.biWidth,
            std::abs(h.biHeight), h.biBitCount / 8};
}

// The body's bytes cycled (or zeros) to exactly size bytes.
std::vector<std::uint8_t> filled(const pxfuzz::Body& body, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    pxfuzz::appendBody(body, size, bytes);
    if (bytes.empty()) bytes.push_back(0);
    const std::size_t given = bytes.size();
    bytes.resize(size);
    for (std::size_t i = given; i < size; ++i) bytes[i] = bytes[i % given];
    return bytes;
}

#if FUZZ_ENCODING != 'X'
constexpr int kMaxRects = 6;

struct SentRect {
    RectHeader rect;
    std::vector<std::uint8_t> rows;  // width x bytes per pixel each
    sender::Flz2Chunking chunking;
    int rowsPerChunk;
};

SentRect readRect(FuzzInput& in, const Canvas& canvas) {
    const int left = in.u8() % canvas.width;
    const int top = in.u8() % canvas.height;
    const int width = 1 + in.u8() % (canvas.width - left);
    const int height = 1 + in.u8() % (canvas.height - top);
    const std::uint8_t mode = in.u8();
    const pxfuzz::Body body = pxfuzz::readBody(in);
    const RectHeader rect{std::int16_t(left), std::int16_t(top), std::int16_t(left + width),
                          std::int16_t(top + height)};
    return {rect, filled(body, std::size_t(width) * height * canvas.bytesPerPixel),
            static_cast<sender::Flz2Chunking>(mode % 3), (mode >> 2) % 8};
}

void paste(std::vector<std::uint8_t>& model, const Canvas& canvas, const SentRect& sent) {
    const std::size_t rowBytes = std::size_t(sent.rect.right - sent.rect.left) * canvas.bytesPerPixel;
    for (int y = sent.rect.top; y < sent.rect.bottom; ++y) {
        std::memcpy(model.data() + y * canvas.stride + sent.rect.left * canvas.bytesPerPixel,
                    sent.rows.data() + (y - sent.rect.top) * rowBytes, rowBytes);
    }
}

#endif

void decode(pxfuzz::Screen& screen, const UpdateMessage& header,
            const std::vector<std::uint8_t>& payload) {
    screen.stream.setBody(pxfuzz::Body{payload, 0, 0});
    screen.decoder->Decode(&header);
}

void expectCanvas(const Canvas& canvas, const std::vector<std::uint8_t>& model) {
    if (canvas.bytes() != model) {
        std::fprintf(stderr, "round trip: the canvas differs from what was sent\n");
        std::abort();
    }
}

#if FUZZ_ENCODING == 'Z'
void roundTrip(pxfuzz::Screen& screen, const Canvas& canvas, FuzzInput& in) {
    std::vector<std::vector<sender::ZipRect>> messages;
    std::vector<std::vector<SentRect>> sent;
    while (!in.empty()) {
        const int count = 1 + in.u8() % kMaxRects;
        messages.emplace_back();
        sent.emplace_back();
        for (int i = 0; i < count; ++i) {
            SentRect rect = readRect(in, canvas);
            messages.back().push_back({rect.rect, rect.rows});
            sent.back().push_back(std::move(rect));
        }
    }
    sender::ZipMessageBuilder builder(canvas.bytesPerPixel);
    const std::vector<sender::ZipMessage> built = builder.build(messages);
    std::vector<std::uint8_t> model = canvas.bytes();
    for (std::size_t m = 0; m < built.size(); ++m) {
        decode(screen, built[m].header, built[m].payload);
        for (const SentRect& rect : sent[m]) paste(model, canvas, rect);
        expectCanvas(canvas, model);
    }
}
#elif FUZZ_ENCODING == 'R'
void roundTrip(pxfuzz::Screen& screen, const Canvas& canvas, FuzzInput& in) {
    std::vector<std::uint8_t> model = canvas.bytes();
    while (!in.empty()) {
        const int count = 1 + in.u8() % kMaxRects;
        sender::Flz2MessageBuilder builder;
        std::vector<SentRect> sent;
        for (int i = 0; i < count; ++i) {
            sent.push_back(readRect(in, canvas));
            const SentRect& rect = sent.back();
            builder.addRectangle(rect.rect, canvas.bytesPerPixel, rect.rows, rect.chunking,
                                 rect.rowsPerChunk);
        }
        const sender::Flz2Message message = builder.message();
        decode(screen, message.header, message.payload);
        for (const SentRect& rect : sent) paste(model, canvas, rect);
        expectCanvas(canvas, model);
    }
}
#else
void roundTrip(pxfuzz::Screen& screen, const Canvas& canvas, FuzzInput& in) {
    while (!in.empty()) {
        const std::vector<std::uint8_t> frame = filled(pxfuzz::readBody(in), canvas.stride * canvas.height);
        const sender::PlainFrame message = sender::makePlainFrame(frame);
        decode(screen, message.header, message.payload);
        expectCanvas(canvas, frame);
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pxfuzz::ScreenKeeper keeper(false);
    FuzzInput in(data, size);
    if (in.remaining() < 3) return 0;
    pxfuzz::ScreenChoice choice;
    choice.encoding = FUZZ_ENCODING;
    choice.viewBpp = kDepths[in.u8() % std::size(kDepths)];
    choice.width = 1 + in.u8();
    choice.height = 1 + in.u8() % kMaxHeight;
    pxfuzz::Screen* screen = keeper.acquire(choice);
    if (screen == nullptr) return 0;
    try {
        roundTrip(*screen, canvasOf(*screen), in);
    } catch (const std::length_error&) {
        // More than the sender can put in one message: not sent.
    }
    screen->stream.clear();
    return 0;
}
