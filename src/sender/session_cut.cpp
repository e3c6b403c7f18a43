#include "sender/session_cut.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sender/formatted.h"

namespace sender {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The screen decoder's inflate state when it can save one now (a negative
// answer: a run of samples or inflated bytes go on into the next message);
// no bytes when its payload
// reader has no inflate object to save.
std::optional<Bytes> streamState(IDecoder& decoder) {
    const std::int32_t size = decoder.GetStreamStateSize();
    if (size <= 0) return Bytes{};
    Bytes state(std::size_t(size), 0);
    if (decoder.SaveStreamState(state.data()) < 0) return std::nullopt;
    return state;
}

// The records before end that set the screen decoder up rather than draw:
// options, control messages but sync (palette, clip, 3-D, rotate) and 'T'
// table blocks, in their order.
void addSetUp(const Session& session, std::size_t end, Session& out) {
    std::int32_t encoding = session.options.encoding;
    for (std::size_t i = 0; i < end; ++i) {
        const SessionRecord& r = session.records[i];
        bool carried = false;
        switch (r.kind) {
        case RecordKind::SetOption:
            encoding = optionsFromBytes(std::span<const std::uint8_t, OPTIONS_BYTES>(r.message.data(), OPTIONS_BYTES))
                           .encoding;
            carried = true;
            break;
        case RecordKind::Control: carried = messageHeaderOf(r.message).type != MSG_SYNC; break;
        case RecordKind::Update: carried = encoding == 'T' && (r.message[1] & 1) != 0; break;
        default: break;
        }
        if (carried) out.addCopyOf(session, r);
    }
}

// The screen decoder's state: canvas pixels, inflate state, tile store (when
// it has one) and cursor cache.
void addStateOf(IDecoder& decoder, const Bytes& stream, Session& out) {
    const std::span<const std::uint8_t> canvas = canvasPixels(decoder);
    if (canvas.empty()) throw SessionPlayError("the canvas has no pixels to take");
    out.addState(RecordKind::Canvas, canvas);
    if (!stream.empty()) out.addState(RecordKind::StreamState, stream);
    const std::int32_t cacheBytes = decoder.GetCacheState(nullptr, 0);
    if (cacheBytes > 0) {
        Bytes cache(std::size_t(cacheBytes), 0);
        if (decoder.GetCacheState(cache.data(), cacheBytes) != cacheBytes) {
            throw SessionPlayError("the tile cache's state could not be taken");
        }
        out.addState(RecordKind::CacheState, cache);
    }
    const std::int32_t cursorBytes = decoder.GetCursorState(nullptr, 0);
    Bytes cursors(std::size_t(std::max(cursorBytes, 0)), 0);
    if (cursorBytes <= 0 || decoder.GetCursorState(cursors.data(), cursorBytes) <= 0) {
        throw SessionPlayError("the cursor cache's state could not be taken");
    }
    out.addState(RecordKind::CursorState, cursors);
}

// Plays the frames before first and says after how many of them the
// screen decoder last could save its inflate state; 0 when never.
std::size_t lastSavableFrame(const Session& session, const std::vector<std::size_t>& ends, std::size_t first,
                             DecoderFactory library) {
    SessionPlayer player(session, library);
    std::size_t savable = 0, next = 0;
    for (std::size_t played = 1; played < first; ++played) {
        for (; next < ends[played - 1]; ++next) player.play(next);
        if (streamState(player.decoder())) savable = played;
    }
    return savable;
}

}  // namespace

CutSession cutSession(const Session& session, std::size_t first, std::size_t last, DecoderFactory library) {
    const std::vector<std::size_t> ends = frameEnds(session);
    if (first < 1 || first > last || last > ends.size()) {
        throw std::invalid_argument(formatted("frames %zu to %zu of a session of %zu", first, last, ends.size()));
    }
    const std::size_t before = first == 1 ? 0 : lastSavableFrame(session, ends, first, library);
    const std::size_t begin = before == 0 ? 0 : ends[before - 1];
    CutSession cut{Session{}, before + 1};
    cut.session.options = session.options;
    if (before > 0) {
        SessionPlayer player(session, library);
        for (std::size_t i = 0; i < begin; ++i) player.play(i);
        const std::optional<Bytes> stream = streamState(player.decoder());
        if (!stream) throw SessionPlayError(formatted("the inflate state after frame %zu could not be saved again", before));
        addSetUp(session, begin, cut.session);
        addStateOf(player.decoder(), *stream, cut.session);
    }
    const std::uint32_t start = session.records[begin].timeMs;
    for (std::size_t i = begin; i < ends[last - 1]; ++i) {
        cut.session.setTime(session.records[i].timeMs - start);
        cut.session.addCopyOf(session, session.records[i]);
    }
    return cut;
}

}  // namespace sender
