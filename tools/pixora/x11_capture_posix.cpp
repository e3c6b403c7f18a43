#include "x11_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <stdexcept>

namespace tool {

struct X11Capture::Connection {
    Display* display = nullptr;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int width = 0;
    int height = 0;
    XImage* shared = nullptr;  // the shared-memory image, when the server offers one
    XShmSegmentInfo segment{};

    ~Connection() {
        if (shared != nullptr) {
            XShmDetach(display, &segment);
            XDestroyImage(shared);
            shmdt(segment.shmaddr);
        }
        if (display != nullptr) XCloseDisplay(display);
    }

    // A shared-memory image of the root window's size; none when the server
    // (a remote one, say) does not take it.
    void shareMemory() {
        if (XShmQueryExtension(display) == False) return;
        XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment,
                                        unsigned(width), unsigned(height));
        if (image == nullptr) return;
        segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(image);
            return;
        }
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        const bool attached = segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment) != False;
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once both sides let go
        if (!attached) {
            if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        shared = image;
    }
};

X11Capture::X11Capture(const std::string& display) : m_connection(std::make_unique<Connection>()) {
    Connection& c = *m_connection;
    c.display = XOpenDisplay(display.c_str());
    if (c.display == nullptr) throw std::runtime_error("cannot open the X display \"" + display + "\"");
    const int screen = DefaultScreen(c.display);
    c.root = RootWindow(c.display, screen);
    c.visual = DefaultVisual(c.display, screen);
    c.depth = DefaultDepth(c.display, screen);
    c.width = DisplayWidth(c.display, screen);
    c.height = DisplayHeight(c.display, screen);
    if (c.visual->c_class != TrueColor || (c.depth != 24 && c.depth != 32)) {
        throw std::runtime_error("the X display \"" + display + "\" is " + std::to_string(c.depth) +
                                 "-bit; record reads 24 and 32-bit true colour");
    }
    c.shareMemory();
}

X11Capture::~X11Capture() = default;

int X11Capture::width() const { return m_connection->width; }
int X11Capture::height() const { return m_connection->height; }
bool X11Capture::sharedMemory() const { return m_connection->shared != nullptr; }

namespace {

// The shift that brings a channel mask's top 8 bits down to bits 0 to 7.
int channelShift(unsigned long mask) {
    int top = 0;
    for (unsigned long m = mask; m != 0; m >>= 1) ++top;
    return top - 8;
}

}  // namespace

sender::Picture X11Capture::grab() {
    Connection& c = *m_connection;
    XImage* image = c.shared;
    if (image != nullptr) {
        if (XShmGetImage(c.display, c.root, image, 0, 0, AllPlanes) == False) {
            throw std::runtime_error("the X server refused the shared-memory picture of its screen");
        }
    } else {
        image = XGetImage(c.display, c.root, 0, 0, unsigned(c.width), unsigned(c.height), AllPlanes, ZPixmap);
        if (image == nullptr) throw std::runtime_error("the X server refused the picture of its screen");
    }
    sender::Picture picture{c.width, c.height, {}};
    picture.pixels.resize(std::size_t(c.width) * std::size_t(c.height));
    const int red = channelShift(image->red_mask), green = channelShift(image->green_mask),
              blue = channelShift(image->blue_mask);
    const auto channel = [](unsigned long pixel, unsigned long mask, int shift) {
        const unsigned long bits = pixel & mask;
        return std::uint32_t((shift >= 0 ? bits >> shift : bits << -shift) & 0xFF);
    };
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < c.height; ++y) {
        sender::Colour* out = picture.pixels.data() + std::size_t(y) * std::size_t(c.width);
        if (direct) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + std::size_t(y) * std::size_t(image->bytes_per_line);
            for (int x = 0; x < c.width; ++x) {
                out[x] = sender::Colour(row[4 * x + 2]) << 16 | sender::Colour(row[4 * x + 1]) << 8 | row[4 * x];
            }
            continue;
        }
        for (int x = 0; x < c.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out[x] = channel(pixel, image->red_mask, red) << 16 | channel(pixel, image->green_mask, green) << 8 |
                     channel(pixel, image->blue_mask, blue);
        }
    }
    if (image != c.shared) XDestroyImage(image);
    return picture;
}

}  // namespace tool
