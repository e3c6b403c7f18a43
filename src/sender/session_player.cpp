/*
 * Plays a session's records through a screen decoder that draws into a window created for it. Each
 * record goes one of three ways: options to SetOption, saved state to the matching load call, and
 * messages to Decode, with the record's slice of the session's payload exposed through the stream
 * the decoder reads. Exceptions raised inside the decoder and faults found here leave play as a
 * SessionPlayError naming the record. Records build on the state left by those before them, so
 * they are to be played in order.
 */
#include "sender/session_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "host/host_exceptions.h"
#include "sender/formatted.h"

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}


}  // namespace

// All or nothing: returns 1 with the full length copied, or 0 with the position unchanged when the
// length is negative or exceeds what is exposed. The subtraction cannot wrap because expose keeps
// m_position at or below m_limit.
std::int32_t SessionStream::Read(void* buffer, std::int32_t length) {
    if (length < 0 || std::size_t(length) > m_limit - m_position) return 0;
    std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(length));
    m_position += std::size_t(length);
    return 1;
}

void SessionStream::expose(std::size_t begin, std::size_t end) {
    m_limit = std::min(end, m_bytes.size());
    m_position = std::min(begin, m_limit);
}

SIZE canvasSizeOf(const DecoderOptions& options) {
    const RECT& screen = options.screenRect;
    const ServerRatio& ratio = options.serverRatio;
    if (ratio.denominator == 0) return {0, 0};
    // In single precision, rounded half up, as the screen decoder sizes it.
    const float scale = float(ratio.numerator) / float(ratio.denominator);
    const auto side = [scale](std::int64_t length) {
        // A length of 1001 at ratio 1/2 gives 500.5 + 0.5 = 501. Results below 1 or from 65536 up
        // become 0.
        const float scaled = float(length) * scale + 0.5f;
        return scaled >= 1.0f && scaled < 65536.0f ? LONG(scaled) : LONG(0);
    };
    return {side(std::int64_t(screen.right) - screen.left), side(std::int64_t(screen.bottom) - screen.top)};
}

// An explicit window size wins outright. Otherwise an odd number of quarter turns swaps the sides:
// an 800x600 canvas turned once and stretched 1/2 from origin (0, 0) gives 300x400. When one side
// comes to nothing both are returned as 0. The stretch denominator must not be 0, which the
// constructor checks before it calls this.
SIZE windowSizeOf(SIZE canvas, const ViewSettings& view) {
    if (view.window.cx > 0 && view.window.cy > 0) return view.window;
    const bool turned = view.rotation % 2 != 0;
    const auto side = [&view](LONG length, LONG origin) {
        const std::int64_t scaled = std::int64_t(length) * view.stretchNumerator / view.stretchDenominator - origin;
        return scaled > 0 && scaled < 65536 ? LONG(scaled) : LONG(0);
    };
    const SIZE size{side(turned ? canvas.cy : canvas.cx, view.origin.x),
                    side(turned ? canvas.cx : canvas.cy, view.origin.y)};
    return size.cx > 0 && size.cy > 0 ? size : SIZE{0, 0};
}

SessionPlayer::SessionPlayer(const Session& session, DecoderFactory library, const ViewSettings& view)
    : m_session(session), m_library(library), m_stream(session.payload), m_rotation(view.rotation),
      m_rotateBy(view.rotateBy) {
    if (view.rotation < 0 || view.rotation > 3 || view.stretchNumerator < 1 || view.stretchDenominator < 1 ||
        view.origin.x < 0 || view.origin.y < 0) {
        throw SessionPlayError(formatted("no view turned %d quarters, stretched %d/%d, from (%ld, %ld)",
                                         view.rotation, view.stretchNumerator, view.stretchDenominator,
                                         long(view.origin.x), long(view.origin.y)));
    }
    const SIZE canvas = canvasSizeOf(session.options);
    const SIZE size = windowSizeOf(canvas, view);
    m_window = size.cx > 0 && size.cy > 0 ? pxhost::createWindow(size.cx, size.cy) : nullptr;
    if (m_window == nullptr) {
        throw SessionPlayError(
            formatted("no window for a %ldx%ld canvas in this view", long(canvas.cx), long(canvas.cy)));
    }
    DecoderOptions options = session.options;
    // The decoder pulls payload bytes through m_stream; the pointer is set on a copy, so the
    // session's own options stay untouched.
    options.stream.pointer = &m_stream;
    // The starting rotation is set on the library, not on the decoder, so it has to be in place
    // before create and is put back to 0 when the player goes.
    if (initiallyRotated()) m_library.setInitRotate(m_rotation);
    m_decoder = m_library.create(&options, m_window);
    if (m_decoder == nullptr) {
        // A constructor that throws does not run the destructor, so the rotation and the window
        // are undone by hand.
        if (initiallyRotated()) m_library.setInitRotate(0);
        pxhost::destroyWindow(m_window);
        throw SessionPlayError(formatted("Pixora_Create refused the session's options (encoding %s, view depth %d)",
                                         encodingText(options.encoding).c_str(), int(options.viewBpp)));
    }
    m_encoding = options.encoding;
    m_decoder->SetStretchRatio(view.stretchNumerator, view.stretchDenominator, view.stretchNumerator,
                               view.stretchDenominator);
    m_decoder->SetOrigin(view.origin.x, view.origin.y);
    sendRotateMessage();
    // The handler keeps this and calls m_decoder, so it is installed once the decoder exists, and
    // the player must stay at its address while the window lives.
    pxhost::setPaintHandler(m_window, [this](HWND) { m_decoder->Paint(); });
}

SessionPlayer::~SessionPlayer() {
    m_library.destroy(m_decoder);
    if (initiallyRotated()) m_library.setInitRotate(0);
    pxhost::destroyWindow(m_window);
}

void SessionPlayer::playAll() {
    for (std::size_t i = 0; i < m_session.records.size(); ++i) play(i);
    paint();
}

void SessionPlayer::play(std::size_t index) {
    const SessionRecord& record = m_session.records.at(index);
    pxhost::RaisedException raised{0, nullptr};
    try {
        // A code other than 0 means an exception was raised during the call. SessionPlayErrors
        // thrown inside reach the catch below, which adds the record's index and kind but keeps
        // the code and the bytes taken.
        raised = pxhost::raisedException([&] {
            if (record.kind == RecordKind::SetOption) {
                setOption(record);
            } else if (isStateRecord(record.kind)) {
                restore(record);
            } else {
                decode(record);
            }
        });
    } catch (const SessionPlayError& e) {
        throw SessionPlayError(formatted("record %zu (%s): %s", index, recordKindName(record.kind), e.what()),
                               e.code(), e.payloadTaken());
    }
    if (raised.code != 0) {
        // The min keeps the difference from wrapping when the stream stands before this record's
        // payload: offset 100 and position 140 give 40, position 90 gives 0. A set-option record
        // exposes no payload, so it reports 0.
        const std::size_t taken = m_stream.position() - std::min(m_stream.position(), record.payloadOffset);
        throw SessionPlayError(formatted("record %zu (%s): decoding raised 0x%08X", index,
                                         recordKindName(record.kind), unsigned(raised.code)),
                               raised.code, record.kind == RecordKind::SetOption ? 0 : taken);
    }
}

void SessionPlayer::sync() {
    ControlMessage message{};
    message.type = MSG_SYNC;
    const pxhost::RaisedException raised = pxhost::raisedException([&] { m_decoder->Decode(&message); });
    if (raised.code != 0) {
        throw SessionPlayError(formatted("the sync message raised 0x%08X", unsigned(raised.code)), raised.code, 0);
    }
}

void SessionPlayer::decode(const SessionRecord& record) {
    const std::string fault = recordFault(record.kind, record.message, record.payloadSize);
    if (!fault.empty()) throw SessionPlayError(fault);
    m_stream.expose(record.payloadOffset, record.payloadOffset + record.payloadSize);
    const Clock::time_point start = Clock::now();
    switch (record.kind) {
    case RecordKind::Control:
        m_decoder->Decode(reinterpret_cast<const ControlMessage*>(record.message.data()));
        break;
    case RecordKind::TileCache: {
        TileCacheMessage header{messageHeaderOf(record.message)};
        m_decoder->Decode(&header);
        break;
    }
    case RecordKind::CopyRect: {
        CopyRectMessage header{messageHeaderOf(record.message)};
        m_decoder->Decode(&header);
        break;
    }
    case RecordKind::Update: {
        UpdateMessage header{messageHeaderOf(record.message)};
        if (m_encoding == 'X') invalidateCanvas();
        m_decoder->Decode(&header);
        break;
    }
    default:
        break;
    }
    m_times.decodeSeconds += secondsSince(start);
    // Read refuses to go past the exposed end, so a mismatch means bytes were left over, such as
    // 48 taken of 50.
    const std::size_t taken = m_stream.position() - record.payloadOffset;
    if (taken != record.payloadSize) {
        throw SessionPlayError(
            formatted("the library took %zu of the message's %zu payload bytes", taken, record.payloadSize), 0,
            taken);
    }
}

void SessionPlayer::setOption(const SessionRecord& record) {
    const std::string fault = recordFault(record.kind, record.message, record.payloadSize);
    if (!fault.empty()) throw SessionPlayError(fault);
    DecoderOptions options =
        optionsFromBytes(std::span<const std::uint8_t, OPTIONS_BYTES>(record.message.data(), OPTIONS_BYTES));
    options.stream.pointer = &m_stream;
    const Clock::time_point start = Clock::now();
    const std::int32_t result = m_decoder->SetOption(&options);
    m_times.decodeSeconds += secondsSince(start);
    if (result == 0) throw SessionPlayError("SetOption refused the record");
    if (options.flags & OPT_DECODER) m_encoding = options.encoding;
    sendRotateMessage();
}

void SessionPlayer::invalidateCanvas() {
    const BITMAPINFOHEADER canvas = m_decoder->GetCanvasInformation().header;
    // biHeight is negative for a top-down bitmap; the rectangle needs the plain height, so -600
    // becomes 600.
    const RECT whole{0, 0, canvas.biWidth, canvas.biHeight < 0 ? -canvas.biHeight : canvas.biHeight};
    m_decoder->Invalidate(&whole);
}

void SessionPlayer::restore(const SessionRecord& record) {
    const std::string fault = recordFault(record.kind, record.message, record.payloadSize);
    if (!fault.empty()) throw SessionPlayError(fault);
    // Capped so that the conversion to a signed 32-bit size cannot turn negative.
    const auto size = std::int32_t(std::min<std::size_t>(record.message.size(), INT32_MAX));
    const void* bytes = record.message.data();
    std::int32_t result = 0;
    switch (record.kind) {
    case RecordKind::StreamState: {
        const std::int32_t own = m_decoder->GetStreamStateSize();
        if (own != size) {
            throw SessionPlayError(formatted("a stream state of %d bytes, the screen decoder's is %d", size, own));
        }
        // Success is reported as size in each case, so LoadStreamState's answer is mapped onto it
        // and the one check after the switch serves them all.
        result = m_decoder->LoadStreamState(bytes) == own ? size : -1;
        break;
    }
    case RecordKind::CacheState: result = m_decoder->SetCacheState(bytes, size); break;
    case RecordKind::CursorState: result = m_decoder->SetCursorState(bytes, size, nullptr); break;
    case RecordKind::Canvas: {
        const std::span<std::uint8_t> pixels = canvasPixels(*m_decoder);
        if (pixels.size() != record.message.size()) {
            throw SessionPlayError(formatted("canvas pixels of %zu bytes, the canvas holds %zu",
                                             record.message.size(), pixels.size()));
        }
        std::memcpy(pixels.data(), bytes, pixels.size());
        // The pixels were written straight into the bitmap, not through the decoder, so it has to
        // be told that the whole canvas changed.
        invalidateCanvas();
        result = size;
        break;
    }
    default: break;
    }
    if (result != size) throw SessionPlayError(formatted("the screen decoder refused the state (result %d)", result));
}

// Finds the pixels through the bitmap selected into the canvas's device context. GetObjectA fills
// a whole DIBSECTION only for a DIB section; for other bitmaps it returns a smaller size, and the
// span is empty. The span covers full rows with their padding and points into the bitmap's own
// memory, so it lasts no longer than the bitmap.
std::span<std::uint8_t> canvasPixels(IDecoder& decoder) {
    const HDC dc = decoder.GetCanvasInformation().dc;
    const HGDIOBJ bitmap = dc != nullptr ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
    DIBSECTION section{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof section, &section) != int(sizeof section) ||
        section.dsBm.bmBits == nullptr) {
        return {};
    }
    const std::size_t rows = std::size_t(section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight);
    return {static_cast<std::uint8_t*>(section.dsBm.bmBits), std::size_t(section.dsBm.bmWidthBytes) * rows};
}

// Does nothing unless the view turns by message; called after creation and after each accepted
// set-option record. An answer other than 0 from Decode counts as a refusal.
void SessionPlayer::sendRotateMessage() {
    if (m_rotateBy != RotateBy::RotateMessage || m_rotation == 0) return;
    ControlMessage rotate{};
    rotate.type = MSG_ROTATE;
    rotate.param = std::uint8_t(m_rotation);
    if (m_decoder->Decode(&rotate) != 0) throw SessionPlayError(formatted("the rotate message %d was refused", m_rotation));
}

void SessionPlayer::paint() {
    const Clock::time_point start = Clock::now();
    // Painting can leave windows to be painted again, so passes go on until one paints nothing;
    // MAX_PAINT_TURNS ends the loop for a window that never settles.
    for (int turn = 0; turn < MAX_PAINT_TURNS; ++turn) {
        if (pxhost::runMessageLoopOnce().windowsPainted == 0) break;
    }
    m_times.paintSeconds += secondsSince(start);
}

}  // namespace sender
