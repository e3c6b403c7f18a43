// The window of pixora view on the user's display (SDL2): the library's
// window pixels shown as they are, and a status line in its title.
#pragma once

#include <string>

#include "posix/host.h"

struct SDL_Window;

namespace tool {

class ViewWindow {
public:
    // Opens a window on the display; throws std::runtime_error when there
    // is no display or no window.
    ViewWindow(int width, int height, const std::string& title);
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    // Shows the pixels (32-bit blue, green, red, unused), resizing the window
    // to them first when their size changed.
    void show(const pxhost::WindowPixels& pixels);
    void setTitle(const std::string& title);

private:
    SDL_Window* m_window = nullptr;
    int m_width;
    int m_height;
};

}  // namespace tool
