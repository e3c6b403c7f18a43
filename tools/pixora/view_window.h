// The window of pixora view on the user's display: the library's window
// pixels shown as they are, a status line in its title, and the user's keys
// as the player's commands. Each system has its own (view_window_posix.cpp
// over SDL2, view_window_win32.cpp over USER and GDI).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/host_graphics.h"

namespace tool {

// What a key asks of the player.
enum class ViewKey {
    Digit,     // a digit of a frame number (ViewEvent::digit)
    Go,        // Enter or g: to the frame typed
    Pause,     // space: pause or go on
    Next,      // right or .
    Previous,  // left or ,
    First,     // Home
    Last,      // End
    Faster,    // +
    Slower,    // -
    Turn,      // r
    Stretch,   // s
    Quit,      // q or Escape
};

struct ViewEvent {
    enum class Kind { Key, Closed, Exposed, Other } kind = Kind::Other;
    ViewKey key = ViewKey::Quit;
    int digit = 0;
};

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

    // The next event, waiting at most waitMs for one; false when none came.
    bool waitEvent(ViewEvent& event, std::uint32_t waitMs);
    // The next event already there; false when there is none.
    bool pollEvent(ViewEvent& event);

private:
    struct System;
    std::unique_ptr<System> m_system;
};

}  // namespace tool
