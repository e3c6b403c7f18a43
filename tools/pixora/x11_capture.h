// Pictures of a live X display's root window, for record --from-x11: read
// through a shared-memory image (MIT-SHM) where the server offers one, else
// with XGetImage.
#pragma once

#include <memory>
#include <string>

#include "sender/demo_desktop.h"

namespace tool {

class X11Capture {
public:
    // Connects to the display (":0", "host:1.0"); throws std::runtime_error
    // naming it when it cannot be opened or its screen is not 24 or 32-bit
    // true colour.
    explicit X11Capture(const std::string& display);
    ~X11Capture();
    X11Capture(const X11Capture&) = delete;
    X11Capture& operator=(const X11Capture&) = delete;

    int width() const;
    int height() const;
    bool sharedMemory() const;
    // The root window now. Throws std::runtime_error when the server refuses.
    sender::Picture grab();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}  // namespace tool
