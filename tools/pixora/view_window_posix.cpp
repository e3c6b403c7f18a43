#include "view_window.h"

#include <stdexcept>

#include <SDL.h>

namespace tool {

struct ViewWindow::System {
    SDL_Window* window = nullptr;
    int width;
    int height;
};

namespace {

// The player's command for an SDL key; false for a key it has none for.
bool keyOf(SDL_Keycode key, ViewEvent& event) {
    event.kind = ViewEvent::Kind::Key;
    if (key >= SDLK_0 && key <= SDLK_9) {
        event.key = ViewKey::Digit;
        event.digit = int(key - SDLK_0);
        return true;
    }
    switch (key) {
    case SDLK_q:
    case SDLK_ESCAPE: event.key = ViewKey::Quit; return true;
    case SDLK_SPACE: event.key = ViewKey::Pause; return true;
    case SDLK_RIGHT:
    case SDLK_PERIOD: event.key = ViewKey::Next; return true;
    case SDLK_LEFT:
    case SDLK_COMMA: event.key = ViewKey::Previous; return true;
    case SDLK_HOME: event.key = ViewKey::First; return true;
    case SDLK_END: event.key = ViewKey::Last; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_g: event.key = ViewKey::Go; return true;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS: event.key = ViewKey::Faster; return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: event.key = ViewKey::Slower; return true;
    case SDLK_r: event.key = ViewKey::Turn; return true;
    case SDLK_s: event.key = ViewKey::Stretch; return true;
    default: return false;
    }
}

ViewEvent eventOf(const SDL_Event& sdl) {
    ViewEvent event;
    if (sdl.type == SDL_QUIT) {
        event.kind = ViewEvent::Kind::Closed;
    } else if (sdl.type == SDL_WINDOWEVENT && sdl.window.event == SDL_WINDOWEVENT_EXPOSED) {
        event.kind = ViewEvent::Kind::Exposed;
    } else if (sdl.type != SDL_KEYDOWN || !keyOf(sdl.key.keysym.sym, event)) {
        event.kind = ViewEvent::Kind::Other;
    }
    return event;
}

}  // namespace

ViewWindow::ViewWindow(int width, int height, const std::string& title)
    : m_system(std::make_unique<System>(System{nullptr, width, height})) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("no display: ") + SDL_GetError());
    // Without a display SDL falls back to drivers that show nothing; one the
    // user asked for by name (SDL_VIDEODRIVER) is taken as it is.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_Quit();
        throw std::runtime_error("no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    }
    m_system->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (m_system->window == nullptr) {
        const std::string reason = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("no window: " + reason);
    }
}

ViewWindow::~ViewWindow() {
    SDL_DestroyWindow(m_system->window);
    SDL_Quit();
}

void ViewWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(m_system->window, title.c_str()); }

void ViewWindow::show(const pxhost::WindowPixels& pixels) {
    if (pixels.bits == nullptr) return;
    System& s = *m_system;
    if (pixels.width != s.width || pixels.height != s.height) {
        s.width = pixels.width;
        s.height = pixels.height;
        SDL_SetWindowSize(s.window, s.width, s.height);
    }
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.bits, pixels.width, pixels.height, 32,
                                                             pixels.stride, SDL_PIXELFORMAT_XRGB8888);
    if (target == nullptr || source == nullptr) {
        SDL_FreeSurface(source);
        throw std::runtime_error(std::string("cannot draw the window: ") + SDL_GetError());
    }
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(s.window);
}

bool ViewWindow::waitEvent(ViewEvent& event, std::uint32_t waitMs) {
    SDL_Event sdl;
    if (SDL_WaitEventTimeout(&sdl, int(waitMs)) == 0) return false;
    event = eventOf(sdl);
    return true;
}

bool ViewWindow::pollEvent(ViewEvent& event) {
    SDL_Event sdl;
    if (SDL_PollEvent(&sdl) == 0) return false;
    event = eventOf(sdl);
    return true;
}

}  // namespace tool
