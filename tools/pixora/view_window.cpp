/*
 * Shows 32-bit pixels in an SDL window. The constructor starts SDL and creates the window, show
 * copies a picture to it, and the destructor undoes both. No destructor runs for a constructor
 * that throws, so its failures after SDL_Init call SDL_Quit themselves.
 */
#include "view_window.h"

#include <stdexcept>

#include <SDL.h>

namespace tool {

ViewWindow::ViewWindow(int width, int height, const std::string& title) : m_width(width), m_height(height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing; one the
    // user asked for by name (SDL_VIDEODRIVER) is taken as it is.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_Quit();
        throw std::runtime_error("no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    }
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (m_window == nullptr) {
        // Copied before SDL_Quit, as SDL_GetError returns a pointer to SDL's own text.
        const std::string reason = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("no window: " + reason);
    }
}

ViewWindow::~ViewWindow() {
    SDL_DestroyWindow(m_window);
    SDL_Quit();
}

void ViewWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(m_window, title.c_str()); }

void ViewWindow::show(const pxhost::WindowPixels& pixels) {
    if (pixels.bits == nullptr) return;
    if (pixels.width != m_width || pixels.height != m_height) {
        m_width = pixels.width;
        m_height = pixels.height;
        SDL_SetWindowSize(m_window, m_width, m_height);
    }
    // Fetched anew on each call and after any resize, because a change of size invalidates the
    // window's surface.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    // Wraps the caller's pixels without copying them, so freeing this surface leaves them in
    // place.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.bits, pixels.width, pixels.height, 32,
                                                             pixels.stride, SDL_PIXELFORMAT_XRGB8888);
    if (target == nullptr || source == nullptr) {
        // SDL_FreeSurface accepts null, so this holds whichever of the two is missing; the target
        // belongs to the window and is not freed.
        SDL_FreeSurface(source);
        throw std::runtime_error(std::string("cannot draw the window: ") + SDL_GetError());
    }
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(m_window);
}

}  // namespace tool
