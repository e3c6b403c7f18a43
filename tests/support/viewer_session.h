// A viewer driving one screen decoder through the exported API: its window
// with the paint cycle calling Paint, the canvas callback telling it where the
// canvas pixels are, and the reference of what the window should show.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas_callback_recorder.h"
#include "pixora/PixoraMobile.h"

namespace pxtest {

class ViewerSession {
public:
    // A window of the canvas's size (the screen rectangle at 1/1) and a screen
    // decoder painting into it; the decoder is null when creation failed.
    explicit ViewerSession(const DecoderOptions& options);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    IDecoder* decoder() const { return m_decoder; }
    HWND window() const { return m_window; }
    const CanvasCallbackRecorder& callbacks() const { return m_callbacks; }

    // Runs the window's message loop until nothing is left to paint.
    void pump();

    // The canvas surface as the last phase-1 callback described it.
    CanvasInfo canvas() const;
    std::int32_t canvasStride() const;
    // The canvas's pixel memory, stride × height bytes.
    std::vector<std::uint8_t> canvasBytes() const;

    // The window's client area, 0x00RRGGBB per pixel, top row first.
    std::vector<std::uint32_t> windowPixels() const;
    // What painting canvas bytes in the canvas's format puts into the window.
    std::vector<std::uint32_t> painted(const std::vector<std::uint8_t>& canvasBytes) const;

private:
    CanvasCallbackRecorder m_callbacks;
    HWND m_window;
    IDecoder* m_decoder;
};

}  // namespace pxtest
