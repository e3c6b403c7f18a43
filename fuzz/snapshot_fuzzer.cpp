// Snapshot records from the viewer's buffers (tile cache, cursors, inflate
// state), then Zip updates, tile-cache messages and painting on what they
// restored.
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kept_bytes.h"
#include "posix/host.h"
#include "screen_keeper.h"

namespace {

using pxfuzz::Body;
using pxfuzz::Record;
using pxfuzz::tolerateRaised;

// Beyond the largest tile store the options allow (32 slots of 128 x 128 at 32 bits).
constexpr std::size_t kMaxRecordBytes = 4u << 20;

void play(pxfuzz::Screen& screen, std::uint8_t kind, const Record& record, const Body& body) {
    IDecoder& decoder = *screen.decoder;
    // The records the viewer restores from: the body written out, for the
    // kinds that restore one.
    static pxfuzz::KeptBytes bytes;
    bytes.rewrite([&](std::vector<std::uint8_t>& out) {
        if (kind % 8 <= 2) pxfuzz::appendBody(body, kMaxRecordBytes, out);
    });
    const auto size = static_cast<std::int32_t>(bytes.size());
    screen.stream.setBody(body);
    switch (kind % 8) {
    case 0:
        // A restore may replace or remove the tile cache.
        decoder.SetCacheState(bytes.data(), size);
        screen.settled = false;
        break;
    case 1: decoder.SetCursorState(bytes.data(), size, nullptr); break;
    case 2: {
        // The viewer sizes the buffer first; the record carries no size.
        const std::int32_t stateBytes = decoder.GetStreamStateSize();
        if (stateBytes > 0) {
            std::vector<std::uint8_t> state(std::size_t(stateBytes), 0);
            std::copy_n(bytes.data(), std::min(bytes.size(), state.size()), state.begin());
            decoder.LoadStreamState(state.data());
        }
        break;
    }
    case 3: {
        const UpdateMessage update{{record.type, record.param, record.count}};
        tolerateRaised([&] { decoder.Decode(&update); });
        break;
    }
    case 4: {
        const TileCacheMessage tiles{{record.type, record.param % 2 == 0 ? CACHE_HIT : CACHE_ADD,
                                      record.count}};
        tolerateRaised([&] { decoder.Decode(&tiles); });
        break;
    }
    case 5: pxfuzz::sendControl(decoder, {MSG_SYNC, 0, 0}, Body{}); break;
    case 6: {
        const RECT whole{0, 0, screen.canvas.header.biWidth, std::abs(screen.canvas.header.biHeight)};
        decoder.Invalidate(&whole);
        pxhost::runMessageLoopOnce();
        decoder.Paint();
        break;
    }
    default:
        pxfuzz::snapshotRoundTrip(decoder);
        screen.settled = false;
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pxfuzz::ScreenKeeper keeper(true);
    pxfuzz::FuzzInput in(data, size);
    if (in.remaining() < pxfuzz::kScreenBytes) return 0;
    pxfuzz::ScreenChoice choice = pxfuzz::readScreenChoice(in, 'Z');
    if (choice.cacheSlots == 0) choice.cacheSlots = 8;
    keeper.playMessages(choice, in, play);
    return 0;
}
