#include "sender/frame_sender.h"

#include <stdexcept>

#include "sender/copy_rect_message.h"
#include "sender/demo_damage.h"
#include "sender/plain_frame_message.h"
#include "sender/scroll_search.h"
#include "sender/tile_cache_message.h"

namespace sender {

namespace {

// A Tight image holds at most 2048 rows; taller areas go in bands.
constexpr int MAX_UPDATE_ROWS = 1024;
// A scroll is worth a message when it explains at least this many rows.
constexpr int MIN_SCROLL_ROWS = 8;

std::uint64_t hashOf(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3u;
    return hash;
}

FrameSenderSettings checked(const FrameSenderSettings& settings) {
    if (!encodingTakesDepth(settings.encoding, settings.bitDepth)) {
        throw std::invalid_argument(std::string("encoding '") + settings.encoding + "' does not code " +
                                    std::to_string(settings.bitDepth) + "-bit pixels");
    }
    if (settings.width < 1 || settings.height < 1 || settings.width > FRAME_MAX_WIDTH ||
        settings.height > FRAME_MAX_HEIGHT) {
        throw std::invalid_argument("frames of " + std::to_string(settings.width) + "x" +
                                    std::to_string(settings.height) + " pixels; at most " +
                                    std::to_string(FRAME_MAX_WIDTH) + "x" + std::to_string(FRAME_MAX_HEIGHT));
    }
    if (settings.tightQuality < 1 || settings.tightQuality > 100) {
        throw std::invalid_argument("a JPEG quality of " + std::to_string(settings.tightQuality) + ", not 1 to 100");
    }
    if (settings.encoding == 'X') {
        const std::string fault = plainFrameSizeFault(settings.width, settings.height, settings.bitDepth);
        if (!fault.empty()) throw std::invalid_argument(fault);
    }
    return settings;
}

// The full tiles of the grid, left to right, top to bottom.
template <class Visit>
void forEachTile(int width, int height, Visit visit) {
    for (int top = 0; top + FRAME_TILE_SIDE <= height; top += FRAME_TILE_SIDE) {
        for (int left = 0; left + FRAME_TILE_SIDE <= width; left += FRAME_TILE_SIDE) {
            visit(RectHeader{std::int16_t(left), std::int16_t(top), std::int16_t(left + FRAME_TILE_SIDE),
                             std::int16_t(top + FRAME_TILE_SIDE)});
        }
    }
}

bool overlaps(const RectHeader& a, const RectHeader& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

FrameSender::FrameSender(const FrameSenderSettings& settings)
    : m_settings(checked(settings)),
      m_encoder(rectangleEncoder(settings.encoding, settings.bitDepth / 8, settings.tightQuality)),
      m_viewer(settings.width, settings.height, settings.bitDepth),
      m_target(settings.width, settings.height, settings.bitDepth) {
    const int slots = settings.encoding == 'X' ? 0 : FRAME_TILE_SLOTS;
    m_session.options = sessionOptions(settings.encoding, settings.bitDepth, settings.width, settings.height, slots);
    startSession(m_session, settings.bitDepth);
    if (m_encoder) m_encoder->start(m_session);
}

FrameSender::~FrameSender() = default;

FrameMessages FrameSender::send(const Picture& picture, std::uint32_t timeMs) {
    m_target.draw(picture);  // throws for another size
    m_session.setTime(timeMs);
    FrameMessages sent;
    if (!m_encoder) {
        const PlainFrame message = makePlainFrame(m_target.bytes());
        m_session.addUpdate(message.header, message.payload);
        m_viewer.copyFrom(m_target, {0, 0, std::int16_t(m_settings.width), std::int16_t(m_settings.height)});
        sent.updateRects = 1;
        return sent;
    }
    sendScroll(sent);
    sendTileHits(sent);
    sendUpdate(sent);
    return sent;
}

void FrameSender::sendScroll(FrameMessages& sent) {
    const std::optional<FoundScroll> scroll = findVerticalScroll(m_viewer, m_target, MIN_SCROLL_ROWS);
    if (!scroll) return;
    const RectHeader& area = scroll->area;
    const CopyRect message = makeCopyRect(0, std::int16_t(-scroll->dy), {area});
    m_session.addCopyRect(message.header, message.payload);
    m_viewer.copyArea(area, area.left, area.top + scroll->dy);
    sent.scrolledRows = area.bottom - area.top;
}

std::list<FrameSender::Tile>::iterator FrameSender::findTile(const std::vector<std::uint8_t>& rows) {
    const std::uint64_t hash = hashOf(rows);
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it) {
        if (it->hash == hash && it->rows == rows) return it;
    }
    return m_tiles.end();
}

void FrameSender::sendTileHits(FrameMessages& sent) {
    std::vector<TileRecord> hits;
    forEachTile(m_settings.width, m_settings.height, [&](const RectHeader& area) {
        if (m_viewer.sameArea(m_target, area)) return;
        const auto tile = findTile(m_target.rows(area));
        if (tile == m_tiles.end()) return;
        hits.push_back(tileRecordFor(tile->slot, area));
        m_viewer.copyFrom(m_target, area);
        m_tiles.splice(m_tiles.begin(), m_tiles, tile);
    });
    if (hits.empty()) return;
    const TileMessage message = makeTileCacheMessage(CACHE_HIT, hits);
    m_session.addTileCache(message.header, message.payload);
    sent.tileHits = hits.size();
}

void FrameSender::sendUpdate(FrameMessages& sent) {
    std::vector<RectHeader> changed;
    for (const RectHeader& area : changedAreas(m_viewer, m_target, FRAME_DAMAGE_BLOCK)) {
        for (const RectHeader& band : tileArea(area, FRAME_MAX_WIDTH, MAX_UPDATE_ROWS)) changed.push_back(band);
    }
    // An update ends every frame, with no rectangles if need be: it is what
    // makes the screen decoder invalidate the changed area.
    if (changed.empty()) {
        m_session.addUpdate(UpdateMessage{}, {});
        return;
    }
    m_encoder->update(m_session, m_target, changed);
    for (const RectHeader& rect : changed) m_viewer.copyFrom(m_target, rect);
    sent.updateRects = changed.size();
    sendTileAdds(changed, sent);
}

void FrameSender::sendTileAdds(const std::vector<RectHeader>& updated, FrameMessages& sent) {
    std::vector<TileRecord> adds;
    forEachTile(m_settings.width, m_settings.height, [&](const RectHeader& area) {
        if (adds.size() >= std::size_t(FRAME_TILE_SLOTS)) return;
        bool fresh = false;
        for (const RectHeader& rect : updated) fresh = fresh || overlaps(rect, area);
        if (!fresh) return;
        std::vector<std::uint8_t> rows = m_target.rows(area);
        if (findTile(rows) != m_tiles.end()) return;
        std::uint32_t slot = std::uint32_t(m_tiles.size());
        if (m_tiles.size() == std::size_t(FRAME_TILE_SLOTS)) {  // the least recently used one goes
            slot = m_tiles.back().slot;
            m_tiles.pop_back();
        }
        const std::uint64_t hash = hashOf(rows);
        m_tiles.push_front({slot, hash, std::move(rows)});
        adds.push_back(tileRecordFor(slot, area));
    });
    if (adds.empty()) return;
    const TileMessage message = makeTileCacheMessage(CACHE_ADD, adds);
    m_session.addTileCache(message.header, message.payload);
    sent.tileAdds = adds.size();
}

}  // namespace sender
