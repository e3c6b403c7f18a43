#include "sender/demo_session.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "sender/copy_rect_message.h"
#include "sender/demo_damage.h"
#include "sender/demo_desktop.h"
#include "sender/plain_frame_message.h"
#include "sender/rectangle_encoder.h"
#include "sender/tile_cache_message.h"

namespace sender {

namespace {

DecoderOptions demoOptions(const DemoSettings& settings) {
    return sessionOptions(settings.encoding, demoDepth(settings), settings.width, settings.height,
                          settings.encoding == 'X' ? 0 : DEMO_TILE_SLOTS);
}

// What the remote host knows of the viewer's tile store: which key sits in
// which slot with which pixels.
class TileSlots {
public:
    struct Slot {
        std::uint32_t index;
        std::vector<std::uint8_t> rows;
    };

    const Slot* find(std::uint32_t key) const {
        const auto it = m_slots.find(key);
        return it == m_slots.end() ? nullptr : &it->second;
    }

    // The slot for key, a new one while free slots last; null when none is left.
    Slot* claim(std::uint32_t key) {
        const auto it = m_slots.find(key);
        if (it != m_slots.end()) return &it->second;
        if (m_slots.size() >= std::size_t(DEMO_TILE_SLOTS)) return nullptr;
        return &m_slots.emplace(key, Slot{std::uint32_t(m_slots.size()), {}}).first->second;
    }

private:
    std::map<std::uint32_t, Slot> m_slots;
};

void sendPlainFrames(const DemoSettings& settings, DemoSession& out) {
    for (int index = 0; index < settings.frames; ++index) {
        out.session.setTime(std::uint32_t(index) * FIXED_FRAME_MS);
        const DemoCanvas frame = demoFrame(settings, index);
        const PlainFrame message = makePlainFrame(frame.bytes());
        out.session.addUpdate(message.header, message.payload);
        out.frameEnds.push_back(out.session.records.size());
    }
}

void sendChanges(const DemoSettings& settings, DemoSession& out) {
    Session& session = out.session;
    const DemoDesktop desktop(settings.width, settings.height);
    const int bitDepth = demoDepth(settings);
    const std::unique_ptr<RectangleEncoder> encoder = rectangleEncoder(settings.encoding, bitDepth / 8, settings.tightQuality);
    DemoCanvas viewer(settings.width, settings.height, bitDepth);  // what the viewer holds by now
    DemoCanvas target(settings.width, settings.height, bitDepth);
    TileSlots slots;

    encoder->start(session);
    for (int index = 0; index < settings.frames; ++index) {
        session.setTime(std::uint32_t(index) * FIXED_FRAME_MS);
        const DesktopFrame frame = desktop.frame(index);
        target.draw(frame.picture);

        if (frame.scroll) {
            const RectHeader& area = frame.scroll->area;
            const RectHeader moved{area.left, area.top, area.right, std::int16_t(area.bottom - frame.scroll->dy)};
            const CopyRect message = makeCopyRect(0, std::int16_t(-frame.scroll->dy), {moved});
            session.addCopyRect(message.header, message.payload);
            viewer.copyArea(moved, area.left, area.top + frame.scroll->dy);
        }

        std::vector<TileRecord> hits;
        for (const TilePlacement& tile : frame.tiles) {
            const TileSlots::Slot* slot = slots.find(tile.key);
            if (slot != nullptr && !viewer.sameArea(target, tile.area) && target.sameArea(tile.area, slot->rows)) {
                hits.push_back(tileRecordFor(slot->index, tile.area));
                viewer.copyFrom(target, tile.area);
            }
        }
        if (!hits.empty()) {
            const TileMessage message = makeTileCacheMessage(CACHE_HIT, hits);
            session.addTileCache(message.header, message.payload);
        }

        // An update ends every frame, with no rectangles if need be: it is
        // what makes the screen decoder invalidate the changed area.
        const std::vector<RectHeader> changed = changedAreas(viewer, target, DEMO_DAMAGE_BLOCK);
        if (changed.empty()) {
            session.addUpdate(UpdateMessage{}, {});
        } else {
            encoder->update(session, target, changed);
            for (const RectHeader& rect : changed) viewer.copyFrom(target, rect);
        }

        std::vector<TileRecord> adds;
        for (const TilePlacement& tile : frame.tiles) {
            std::vector<std::uint8_t> rows = target.rows(tile.area);
            TileSlots::Slot* slot = slots.claim(tile.key);
            if (slot != nullptr && slot->rows != rows) {
                adds.push_back(tileRecordFor(slot->index, tile.area));
                slot->rows = std::move(rows);
            }
        }
        if (!adds.empty()) {
            const TileMessage message = makeTileCacheMessage(CACHE_ADD, adds);
            session.addTileCache(message.header, message.payload);
        }
        out.frameEnds.push_back(session.records.size());
    }
}

}  // namespace

int demoBitDepth(char encoding) {
    switch (encoding) {
    case 'X':
    case 'R': return 32;
    case 'Z': return 16;
    case 'T': return 24;
    default: return 0;
    }
}

int demoDepth(const DemoSettings& settings) {
    return settings.bitDepth != 0 ? settings.bitDepth : demoBitDepth(settings.encoding);
}

DemoSession buildDemoSession(const DemoSettings& settings) {
    if (demoBitDepth(settings.encoding) == 0) throw std::invalid_argument("encoding other than X, R, Z and T");
    if (!encodingTakesDepth(settings.encoding, demoDepth(settings))) {
        throw std::invalid_argument("a bit depth the encoding does not code");
    }
    if (settings.frames < 1) throw std::invalid_argument("a demo of no frames");
    const DemoDesktop desktop(settings.width, settings.height);  // checks the size
    if (settings.encoding == 'X') {
        const std::string fault = plainFrameSizeFault(settings.width, settings.height, demoDepth(settings));
        if (!fault.empty()) throw std::invalid_argument(fault);
    }

    DemoSession out;
    out.session.options = demoOptions(settings);
    startSession(out.session, demoDepth(settings));
    if (settings.encoding == 'X') {
        sendPlainFrames(settings, out);
    } else {
        sendChanges(settings, out);
    }
    return out;
}

DemoCanvas demoFrame(const DemoSettings& settings, int index) {
    DemoCanvas canvas(settings.width, settings.height, demoDepth(settings));
    canvas.draw(DemoDesktop(settings.width, settings.height).frame(index).picture);
    return canvas;
}

}  // namespace sender
