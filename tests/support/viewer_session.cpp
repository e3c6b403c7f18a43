#include "viewer_session.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dib_surface.h"
#include "message_loop.h"
#include "posix/host.h"

namespace pxtest {
ViewerSession::ViewerSession(const DecoderOptions& options)
    : m_window(pxhost::createWindow(options.screenRect.right - options.screenRect.left,
                                    options.screenRect.bottom - options.screenRect.top)) {
    if (m_window == nullptr) {
        throw std::runtime_error("no host window");
    }
    Pixora_SetCanvasCreateCallbak(CanvasCallbackRecorder::callback());
    m_decoder = Pixora_Create(&options, m_window);
    pxhost::setPaintHandler(m_window, [this](HWND) { m_decoder->Paint(); });
}

ViewerSession::~ViewerSession() {
    Pixora_Delete(m_decoder);
    Pixora_SetCanvasCreateCallbak(nullptr);
    pxhost::destroyWindow(m_window);
}

void ViewerSession::pump() { pumpMessages(); }

CanvasInfo ViewerSession::canvas() const {
    const std::vector<CanvasCallbackCall> calls = m_callbacks.calls();
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->phase == 1 && call->hasInfo) {
            return call->info;
        }
    }
    return CanvasInfo{};
}

std::int32_t ViewerSession::canvasStride() const {
    const BITMAPINFOHEADER header = canvas().header;
    return (header.biBitCount * header.biWidth / 8 + 3) & ~3;
}

std::vector<std::uint8_t> ViewerSession::canvasBytes() const {
    const CanvasInfo info = canvas();
    const auto* bits = static_cast<const std::uint8_t*>(info.bits.pointer);
    const std::int32_t height =
        info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    return std::vector<std::uint8_t>(bits,
                                     bits + static_cast<std::size_t>(canvasStride()) * height);
}

std::vector<std::uint32_t> ViewerSession::windowPixels() const {
    const pxhost::WindowPixels surface = pxhost::windowPixels(m_window);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < surface.height; ++y) {
        const BYTE* row = surface.bits + static_cast<std::ptrdiff_t>(y) * surface.stride;
        for (int x = 0; x < surface.width; ++x) {
            pixels.push_back(std::uint32_t(row[4 * x + 2]) << 16 |
                             std::uint32_t(row[4 * x + 1]) << 8 | row[4 * x]);
        }
    }
    return pixels;
}

std::vector<std::uint32_t> ViewerSession::painted(
    const std::vector<std::uint8_t>& canvasBytes) const {
    const CanvasInfo info = canvas();
    const std::int32_t width = info.header.biWidth;
    const std::int32_t height =
        info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    // The colour table of a palette canvas is the one its device context holds now.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } format{info.header, {}};
    std::memcpy(format.colours, info.colors, sizeof format.colours);
    if (info.header.biBitCount <= 8) {
        GetDIBColorTable(m_decoder->GetCanvasInformation().dc, 0, 256, format.colours);
    }
    const DibSurface source(reinterpret_cast<const BITMAPINFO*>(&format));
    std::memcpy(source.bits(), canvasBytes.data(),
                std::min(canvasBytes.size(), static_cast<std::size_t>(canvasStride()) * height));

    const BITMAPINFO trueColour = trueColourInfo(width, height);
    const DibSurface target(&trueColour);
    BitBlt(target.dc(), 0, 0, width, height, source.dc(), 0, 0, SRCCOPY);
    std::vector<std::uint32_t> pixels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        const std::uint8_t* p = target.bits() + 4 * i;
        pixels.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
    return pixels;
}

}  // namespace pxtest
