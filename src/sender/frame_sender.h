// The remote host's side for pictures it did not draw itself (screenshots):
// each frame is compared with what the viewer holds by then and only the
// difference is sent. A vertical scroll found in the frame is sent as a
// copy-rectangle message, 64 x 64 blocks seen before are recalled from the
// tile cache (hits before the frame's update, adds after it), and whatever
// still differs goes as the update rectangles of the encoding. 'X' sends
// every frame whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "sender/demo_canvas.h"
#include "sender/rectangle_encoder.h"
#include "sender/session.h"

namespace sender {

inline constexpr int FRAME_TILE_SLOTS = 128;
inline constexpr int FRAME_TILE_SIDE = 64;
inline constexpr int FRAME_DAMAGE_BLOCK = 16;
inline constexpr int FRAME_MAX_WIDTH = 4096;
inline constexpr int FRAME_MAX_HEIGHT = 4096;

struct FrameSenderSettings {
    char encoding = 'R';
    int bitDepth = 32;  // one the encoding takes (encodingTakesDepth)
    int width = 0;
    int height = 0;
    int tightQuality = SENDER_TIGHT_QUALITY;  // of 'T' images, 1 to 100
};

// What one frame cost.
struct FrameMessages {
    int scrolledRows = 0;  // rows of the copy-rectangle message; 0 for none
    std::size_t tileHits = 0;
    std::size_t tileAdds = 0;
    std::size_t updateRects = 0;
};

class FrameSender {
public:
    // Throws std::invalid_argument for an unknown encoding, a depth it does
    // not code, a size outside 1 to FRAME_MAX_WIDTH x FRAME_MAX_HEIGHT or,
    // for 'X', one whose frames a plain frame cannot carry.
    explicit FrameSender(const FrameSenderSettings& settings);
    ~FrameSender();
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;

    // Appends the frame's messages, an update message last, arriving at
    // timeMs from the session's start. Throws std::invalid_argument for a
    // picture of another size or a time before the frame before.
    FrameMessages send(const Picture& picture, std::uint32_t timeMs = 0);

    const Session& session() const { return m_session; }
    // The viewer's canvas as the sender means it after the last frame.
    const DemoCanvas& viewer() const { return m_viewer; }

private:
    struct Tile {
        std::uint32_t slot;
        std::uint64_t hash;
        std::vector<std::uint8_t> rows;
    };

    void sendScroll(FrameMessages& sent);
    void sendTileHits(FrameMessages& sent);
    void sendUpdate(FrameMessages& sent);
    void sendTileAdds(const std::vector<RectHeader>& updated, FrameMessages& sent);
    std::list<Tile>::iterator findTile(const std::vector<std::uint8_t>& rows);

    FrameSenderSettings m_settings;
    Session m_session;
    std::unique_ptr<RectangleEncoder> m_encoder;
    DemoCanvas m_viewer;  // what the viewer holds by now
    DemoCanvas m_target;  // the frame being sent
    std::list<Tile> m_tiles;  // most recently used first
};

}  // namespace sender
