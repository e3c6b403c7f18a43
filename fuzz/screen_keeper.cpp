#include "screen_keeper.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kept_bytes.h"
#include "posix/host.h"
#include "sender/session.h"

namespace pxfuzz {
namespace {

constexpr std::int32_t kViewDepths[] = {1, 4, 8, 15, 16, 24, 32};
constexpr std::int32_t kHostDepths[] = {32, 16, 8, 24};
constexpr std::int32_t kRatios[][2] = {{1, 1}, {1, 2}, {2, 3}, {2, 1}};
constexpr std::int32_t kCacheSlots[] = {0, 1, 8, 32};
constexpr std::uint16_t kLongSide = 0xFFFF;
constexpr std::int32_t kLongSidePixels = 32767;
constexpr std::int32_t kShortSideWithLong = 4;
// What the library keeps of a control record of an unknown type.
constexpr std::size_t kMinControlRecord = 28;

template <class T, std::size_t N>
std::size_t indexOf(const T (&table)[N], const T& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == value) return i;
    }
    return 0;
}

Screen* g_creating = nullptr;

void canvasCallback(std::int32_t phase, const CanvasInfo* info) {
    if (g_creating != nullptr && phase == 1 && info != nullptr) g_creating->canvas = *info;
}

// Brings the canvas mapping and clip back to none and the decoding state to
// a fresh one.
void resetViewerState(Screen& screen) {
    screen.decoder->SetStretchRatio(1, 1, 1, 1);
    screen.decoder->SetOrigin(0, 0);
    const std::int32_t width = screen.canvas.header.biWidth;
    const std::int32_t height = std::abs(screen.canvas.header.biHeight);
    std::uint8_t clip[12] = {MSG_CLIP, 0, 1, 0, 0, 0, 0, 0};
    clip[8] = static_cast<std::uint8_t>(std::min(width, 0x7FFF));
    clip[9] = static_cast<std::uint8_t>(std::min(width, 0x7FFF) >> 8);
    clip[10] = static_cast<std::uint8_t>(std::min(height, 0x7FFF));
    clip[11] = static_cast<std::uint8_t>(std::min(height, 0x7FFF) >> 8);
    tolerateRaised([&] { screen.decoder->Decode(reinterpret_cast<const ControlMessage*>(clip)); });
    const ControlMessage sync{{MSG_SYNC, 0, 0}};
    tolerateRaised([&] { screen.decoder->Decode(&sync); });
}

}  // namespace

ScreenChoice readScreenChoice(FuzzInput& in, char encoding) {
    ScreenChoice c;
    c.encoding = encoding;
    c.viewBpp = kViewDepths[in.u8() % std::size(kViewDepths)];
    c.hostBpp = kHostDepths[in.u8() % std::size(kHostDepths)];
    const std::uint16_t width = in.u16();
    const std::uint16_t height = in.u16();
    c.width = width == kLongSide ? kLongSidePixels : 1 + width % 256;
    c.height = height == kLongSide ? kLongSidePixels : 1 + height % 256;
    if (c.width == kLongSidePixels && c.height == kLongSidePixels) c.height = 1;
    if (c.width == kLongSidePixels) c.height = std::min(c.height, kShortSideWithLong);
    if (c.height == kLongSidePixels) c.width = std::min(c.width, kShortSideWithLong);
    const auto& ratio = kRatios[in.u8() % std::size(kRatios)];
    c.ratioNumerator = ratio[0];
    c.ratioDenominator = ratio[1];
    const std::uint8_t last = in.u8();
    c.rotation = last & 3;
    c.cacheSlots = kCacheSlots[(last >> 2) & 3];
    return c;
}

void writeScreenChoice(const ScreenChoice& c, InputWriter& out) {
    out.u8(static_cast<std::uint8_t>(indexOf(kViewDepths, c.viewBpp)));
    out.u8(static_cast<std::uint8_t>(indexOf(kHostDepths, c.hostBpp)));
    out.u16(c.width == kLongSidePixels ? kLongSide : static_cast<std::uint16_t>(c.width - 1));
    out.u16(c.height == kLongSidePixels ? kLongSide : static_cast<std::uint16_t>(c.height - 1));
    std::size_t ratio = 0;
    for (std::size_t i = 0; i < std::size(kRatios); ++i) {
        if (kRatios[i][0] == c.ratioNumerator && kRatios[i][1] == c.ratioDenominator) ratio = i;
    }
    out.u8(static_cast<std::uint8_t>(ratio));
    out.u8(static_cast<std::uint8_t>(c.rotation | indexOf(kCacheSlots, c.cacheSlots) << 2));
}

DecoderOptions screenOptions(const ScreenChoice& c, IPayloadStream* stream) {
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH | OPT_STREAM | OPT_CACHE;
    options.encoding = c.encoding;
    options.viewBpp = c.viewBpp;
    options.hostBpp = c.hostBpp;
    options.cacheCount = c.cacheSlots;
    options.serverRatio = {c.ratioNumerator, c.ratioDenominator, {0, 0}};
    options.stream.pointer = stream;
    options.deskRotate = c.rotation;
    options.screenRect = {0, 0, c.width, c.height};
    return options;
}

ScreenKeeper::~ScreenKeeper() { release(); }

void ScreenKeeper::release() {
    if (!m_screen) return;
    Pixora_Delete(m_screen->decoder);
    if (m_screen->window != nullptr) pxhost::destroyWindow(m_screen->window);
    m_screen.reset();
}

std::int32_t ScreenKeeper::setOption(Screen& screen, const DecoderOptions& options) {
    g_creating = &screen;
    const std::int32_t result = screen.decoder->SetOption(&options);
    g_creating = nullptr;
    return result;
}

Screen* ScreenKeeper::acquire(const ScreenChoice& choice) {
    Pixora_SetCanvasCreateCallbak(canvasCallback);
    if (m_screen) {
        Screen& screen = *m_screen;
        screen.stream.clear();
        DecoderOptions options = screenOptions(choice, &screen.stream);
        if (options.cacheCount == screen.options.cacheCount) options.flags &= ~OPT_CACHE;
        if (std::memcmp(&options, &screen.options, sizeof options) == 0 && screen.settled) {
            resetViewerState(screen);
            return &screen;
        }
        screen.settled = setOption(screen, options) != 0;
        if (screen.settled) {
            screen.options = options;
            resetViewerState(screen);
            return &screen;
        }
        release();
    }
    m_screen = std::make_unique<Screen>();
    Screen& screen = *m_screen;
    screen.options = screenOptions(choice, &screen.stream);
    if (m_withWindow) screen.window = pxhost::createWindow(256, 256);
    g_creating = &screen;
    screen.decoder = Pixora_Create(&screen.options, screen.window);
    g_creating = nullptr;
    if (screen.decoder == nullptr) {
        release();
        return nullptr;
    }
    screen.settled = true;
    resetViewerState(screen);
    return &screen;
}

std::int32_t sendControl(IDecoder& decoder, const Record& record, const Body& body) {
    const MessageHeader header{record.type, record.param, record.count};
    const std::size_t needed = std::max(sender::controlRecordBytes(header), kMinControlRecord);
    static KeptBytes bytes;
    bytes.rewrite([&](std::vector<std::uint8_t>& out) {
        out.assign({record.type, record.param, std::uint8_t(record.count), std::uint8_t(record.count >> 8)});
        appendBody(body, needed, out);
        out.resize(std::max(out.size(), needed));
    });
    std::int32_t result = 0;
    tolerateRaised([&] { result = decoder.Decode(reinterpret_cast<const ControlMessage*>(bytes.data())); });
    return result;
}

void snapshotRoundTrip(IDecoder& decoder) {
    static std::uint8_t buffer[1 << 20];
    const std::int32_t cacheBytes = decoder.GetCacheState(nullptr, 0);
    if (cacheBytes > 0 && cacheBytes <= std::int32_t(sizeof buffer) &&
        decoder.GetCacheState(buffer, cacheBytes) == cacheBytes) {
        decoder.SetCacheState(buffer, cacheBytes);
    }
    const std::int32_t cursorBytes = decoder.GetCursorState(nullptr, 0);
    if (cursorBytes > 0 && cursorBytes <= std::int32_t(sizeof buffer) &&
        decoder.GetCursorState(buffer, cursorBytes) > 0) {
        decoder.SetCursorState(buffer, cursorBytes, nullptr);
    }
    const std::int32_t streamBytes = decoder.GetStreamStateSize();
    if (streamBytes > 0 && streamBytes <= std::int32_t(sizeof buffer) &&
        decoder.SaveStreamState(buffer) >= 0) {
        decoder.LoadStreamState(buffer);
    }
}

void removeDumpFiles() {
    DIR* directory = opendir(".");
    if (directory == nullptr) return;
    while (const dirent* entry = readdir(directory)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (std::strncmp(entry->d_name, "srn.", 4) == 0 && length > 6 &&
            std::strcmp(entry->d_name + length - 6, ".cache") == 0) {
            unlink(entry->d_name);
        }
    }
    closedir(directory);
}

}  // namespace pxfuzz
