#include "sender/demo_session.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "sender/copy_rect_message.h"
#include "sender/demo_damage.h"
#include "sender/demo_desktop.h"
#include "sender/flz2_message.h"
#include "sender/plain_frame_message.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/tile_cache_message.h"
#include "sender/zip_message.h"

namespace sender {

namespace {

// Sends the update rectangles of one frame in one encoding.
class RectangleEncoder {
public:
    virtual ~RectangleEncoder() = default;
    // Messages the session starts with.
    virtual void start(Session&) {}
    // One update message with the rectangles' pixels from frame; never called
    // without rectangles.
    virtual void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) = 0;
};

class Flz2Encoder final : public RectangleEncoder {
public:
    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        Flz2MessageBuilder builder;
        for (const RectHeader& rect : rects) {
            builder.addRectangle(rect, frame.bytesPerPixel(), frame.rows(rect), Flz2Chunking::Smaller);
        }
        const Flz2Message message = builder.message();
        session.addUpdate(message.header, message.payload);
    }
};

class ZipEncoder final : public RectangleEncoder {
public:
    explicit ZipEncoder(int bytesPerPixel) : m_builder(bytesPerPixel) {}

    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        std::vector<ZipRect> zipRects;
        for (const RectHeader& rect : rects) zipRects.push_back({rect, frame.rows(rect)});
        // One message a call: every run then ends with its message.
        const ZipMessage message = m_builder.build({zipRects}).front();
        session.addUpdate(message.header, message.payload);
    }

private:
    ZipMessageBuilder m_builder;  // one deflate stream for the whole session
};

class TightRectEncoder final : public RectangleEncoder {
public:
    TightRectEncoder() : m_encoder(DEMO_TIGHT_QUALITY) {}

    void start(Session& session) override {
        const TightMessage tables = makeTightTableBlock(m_encoder.Tables());
        session.addUpdate(tables.header, tables.payload);
    }

    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        std::vector<TightRect> tightRects;
        for (const RectHeader& rect : rects) {
            const int width = rect.right - rect.left;
            const std::vector<std::uint8_t> rows = frame.rows(rect);
            std::vector<std::uint8_t> jpeg = m_encoder.Image(rows.data(), width, rect.bottom - rect.top,
                                                             width * frame.bytesPerPixel(), frame.bytesPerPixel());
            if (jpeg.empty()) throw std::runtime_error("the Tight encoder failed on a rectangle");
            tightRects.push_back({rect, std::move(jpeg)});
        }
        const TightMessage message = makeTightRectangles(tightRects);
        session.addUpdate(message.header, message.payload);
    }

private:
    TightEncoder m_encoder;
};

std::unique_ptr<RectangleEncoder> rectangleEncoder(char encoding, int bytesPerPixel) {
    switch (encoding) {
    case 'R': return std::make_unique<Flz2Encoder>();
    case 'Z': return std::make_unique<ZipEncoder>(bytesPerPixel);
    case 'T': return std::make_unique<TightRectEncoder>();
    default: return nullptr;
    }
}

DecoderOptions demoOptions(const DemoSettings& settings) {
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH;
    options.encoding = settings.encoding;
    options.viewBpp = demoBitDepth(settings.encoding);
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.screenRect = {0, 0, settings.width, settings.height};
    if (settings.encoding != 'X') {
        options.flags |= OPT_CACHE;
        options.cacheCount = DEMO_TILE_SLOTS;
    }
    return options;
}

TileRecord tileRecord(std::uint32_t slot, const RectHeader& area) {
    return {slot, std::uint16_t(area.left), std::uint16_t(area.top), std::uint16_t(area.right - area.left),
            std::uint16_t(area.bottom - area.top)};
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
        const DemoCanvas frame = demoFrame(settings, index);
        const PlainFrame message = makePlainFrame(frame.bytes());
        out.session.addUpdate(message.header, message.payload);
        out.frameEnds.push_back(out.session.records.size());
    }
}

void sendChanges(const DemoSettings& settings, DemoSession& out) {
    Session& session = out.session;
    const DemoDesktop desktop(settings.width, settings.height);
    const int bitDepth = demoBitDepth(settings.encoding);
    const std::unique_ptr<RectangleEncoder> encoder = rectangleEncoder(settings.encoding, bitDepth / 8);
    DemoCanvas viewer(settings.width, settings.height, bitDepth);  // what the viewer holds by now
    DemoCanvas target(settings.width, settings.height, bitDepth);
    TileSlots slots;

    encoder->start(session);
    for (int index = 0; index < settings.frames; ++index) {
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
                hits.push_back(tileRecord(slot->index, tile.area));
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
                adds.push_back(tileRecord(slot->index, tile.area));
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

DemoSession buildDemoSession(const DemoSettings& settings) {
    if (demoBitDepth(settings.encoding) == 0) throw std::invalid_argument("encoding other than X, R, Z and T");
    if (settings.frames < 1) throw std::invalid_argument("a demo of no frames");
    const DemoDesktop desktop(settings.width, settings.height);  // checks the size

    DemoSession out;
    out.session.options = demoOptions(settings);
    if (settings.encoding == 'X') {
        sendPlainFrames(settings, out);
    } else {
        sendChanges(settings, out);
    }
    return out;
}

DemoCanvas demoFrame(const DemoSettings& settings, int index) {
    DemoCanvas canvas(settings.width, settings.height, demoBitDepth(settings.encoding));
    canvas.draw(DemoDesktop(settings.width, settings.height).frame(index).picture);
    return canvas;
}

}  // namespace sender
