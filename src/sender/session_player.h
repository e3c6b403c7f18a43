// The viewer's side of a recorded session, as the tool and the end-to-end
// tests drive the library through its exported API: a host window whose
// paint cycle calls Paint, a payload stream over the session's payload bytes,
// and for each record the IDecoder call a viewer makes for that message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "posix/host.h"
#include "sender/session.h"

namespace sender {

// The payload stream: hands out, in order, the payload bytes of the message
// being decoded and never a byte beyond them.
class SessionStream final : public IPayloadStream {
public:
    explicit SessionStream(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::int32_t Read(void* buffer, std::int32_t length) override;

    std::size_t position() const { return m_position; }
    // The bytes from begin to end are the next to be read; ends past the
    // session's bytes are cut to them.
    void expose(std::size_t begin, std::size_t end);

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_limit = 0;
};

// A record the library refused, or a failure to set the viewer up.
class SessionPlayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's entry points the player creates and deletes its screen
// decoder with. The player never names them itself, so that it drives
// whichever library its caller has: linked, or loaded at run time.
struct DecoderFactory {
    IDecoder* (*create)(const DecoderOptions* options, HWND window);
    std::int32_t (*destroy)(IDecoder* decoder);
};

// The exported functions as the calling program links them.
inline DecoderFactory linkedLibrary() { return {&Pixora_Create, &Pixora_Delete}; }

struct PlayTimes {
    double decodeSeconds = 0;  // inside the Decode and SetOption calls
    double paintSeconds = 0;   // message-loop turns that painted
};

class SessionPlayer {
public:
    // A window of the canvas's size and a screen decoder created with the
    // session's options. Throws SessionPlayError when either cannot be made.
    SessionPlayer(const Session& session, DecoderFactory library);
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Hands record index to the screen decoder. A plain frame marks nothing
    // dirty, so before each 'X' update the whole canvas is invalidated, as a
    // viewer of that encoding does. Throws SessionPlayError when decoding
    // raised, when the message did not take exactly its payload bytes, or
    // when SetOption refused a record.
    void play(std::size_t index);
    void playAll();

    // Runs the window's message loop until nothing is left to paint.
    void paint();

    // The window's client area: 32-bit pixels, blue, green, red, unused.
    pxhost::WindowPixels window() const { return pxhost::windowPixels(m_window); }
    IDecoder& decoder() const { return *m_decoder; }
    const PlayTimes& times() const { return m_times; }

private:
    void decode(const SessionRecord& record);
    void setOption(const SessionRecord& record);

    const Session& m_session;
    DecoderFactory m_library;
    SessionStream m_stream;
    HWND m_window = nullptr;
    IDecoder* m_decoder = nullptr;
    std::int32_t m_encoding = 0;
    PlayTimes m_times;
};

// The canvas size the screen decoder makes for these options (the screen
// scaled by the server ratio); {0, 0} when the options give none.
SIZE canvasSizeOf(const DecoderOptions& options);

}  // namespace sender
