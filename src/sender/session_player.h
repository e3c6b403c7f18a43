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
    SessionPlayError(const std::string& what, std::uint32_t code, std::size_t payloadTaken)
        : std::runtime_error(what), m_code(code), m_payloadTaken(payloadTaken) {}

    // What decoding raised; 0 when the failure was not raised by the library.
    std::uint32_t code() const { return m_code; }
    // The payload bytes the message had taken when it failed.
    std::size_t payloadTaken() const { return m_payloadTaken; }

private:
    std::uint32_t m_code = 0;
    std::size_t m_payloadTaken = 0;
};

// The library's entry points the player creates and deletes its screen
// decoder with. The player never names them itself, so that it drives
// whichever library its caller has: linked, or loaded at run time.
struct DecoderFactory {
    IDecoder* (*create)(const DecoderOptions* options, HWND window);
    std::int32_t (*destroy)(IDecoder* decoder);
    std::int32_t (*setInitRotate)(std::int32_t rotation);
};

// The exported functions as the calling program links them.
inline DecoderFactory linkedLibrary() { return {&Pixora_Create, &Pixora_Delete, &Pixora_SetInitRotate}; }

// How the viewer turns the view: by the initial rotation (Pixora_SetInitRotate
// before the screen decoder exists), or by a rotate message right after it
// is made and after each of the session's SetOption records (which compute
// the rotation from the options again).
enum class RotateBy : std::uint8_t { InitialRotation, RotateMessage };

// How the viewer shows the canvas: turned by quarter turns, scaled by the
// stretch ratio on both axes, scrolled by the origin (window pixels), in a
// window of the given size ({0, 0}: the scaled view from the origin on).
struct ViewSettings {
    int rotation = 0;  // quarter turns, 0 to 3
    int stretchNumerator = 1;
    int stretchDenominator = 1;
    POINT origin{0, 0};
    SIZE window{0, 0};
    RotateBy rotateBy = RotateBy::InitialRotation;
};

// The window size those settings give a canvas of this size; {0, 0} when
// nothing of the view is left to show.
SIZE windowSizeOf(SIZE canvas, const ViewSettings& view);

struct PlayTimes {
    double decodeSeconds = 0;  // inside the Decode and SetOption calls
    double paintSeconds = 0;   // message-loop turns that painted (waits for flush timers left out)
};

class SessionPlayer {
public:
    // A window for the view and a screen decoder created with the session's
    // options and shown with the view's settings. An initial rotation stays
    // set while the player lives, for the session's own SetOption records.
    // Throws SessionPlayError when either cannot be made.
    SessionPlayer(const Session& session, DecoderFactory library, const ViewSettings& view = {});
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Hands record index to the screen decoder. A plain frame marks nothing
    // dirty, so before each 'X' update the whole canvas is invalidated, as a
    // viewer of that encoding does. A state record is restored: the stream,
    // tile-cache and cursor states through the snapshot operations, the
    // canvas's pixels written into it and the canvas invalidated. Throws
    // SessionPlayError when decoding raised, when the message did not take
    // exactly its payload bytes, when SetOption refused a record, or when a
    // state does not fit the screen decoder or was refused.
    void play(std::size_t index);
    void playAll();
    // A sync message, as a viewer sends after a failed message to bring the
    // screen decoder back in step with the remote host. Throws
    // SessionPlayError when it raises.
    void sync();

    // Runs the window's message loop until nothing is left to paint.
    void paint();
    // paint(), and again after each flush the screen decoder held back for
    // a reduced view, until no flush timer is left: the window as a viewer
    // shows it once the session pauses.
    void settle();

    // A bounded number of loop turns: a window whose painting keeps
    // invalidating it must not hang the player.
    static constexpr int MAX_PAINT_TURNS = 16;

    // The window's client area: 32-bit pixels, blue, green, red, unused.
    pxhost::WindowPixels window() const { return pxhost::windowPixels(m_window); }
    HWND windowHandle() const { return m_window; }
    IDecoder& decoder() const { return *m_decoder; }
    const PlayTimes& times() const { return m_times; }

private:
    void decode(const SessionRecord& record);
    void setOption(const SessionRecord& record);
    void restore(const SessionRecord& record);
    void invalidateCanvas();
    void sendRotateMessage();
    bool initiallyRotated() const { return m_rotateBy == RotateBy::InitialRotation && m_rotation != 0; }

    const Session& m_session;
    DecoderFactory m_library;
    SessionStream m_stream;
    HWND m_window = nullptr;
    IDecoder* m_decoder = nullptr;
    std::int32_t m_encoding = 0;
    int m_rotation;
    RotateBy m_rotateBy;
    PlayTimes m_times;
};

// The pixels of the screen decoder's canvas, its rows as its DIB section
// holds them, reached through the canvas's device context as a viewer can;
// empty when it has no surface.
std::span<std::uint8_t> canvasPixels(IDecoder& decoder);

// The canvas size the screen decoder makes for these options (the screen
// scaled by the server ratio); {0, 0} when the options give none.
SIZE canvasSizeOf(const DecoderOptions& options);

}  // namespace sender
