// The update rectangles of a frame sent in one encoding ('R', 'Z' or 'T'),
// as the remote host's encoders do; shared by the demo and the recorder.
#pragma once

#include <memory>
#include <vector>

#include "sender/demo_canvas.h"
#include "sender/session.h"

namespace sender {

// The JPEG quality of 'T' rectangles unless asked for another.
inline constexpr int SENDER_TIGHT_QUALITY = 90;

class RectangleEncoder {
public:
    virtual ~RectangleEncoder() = default;
    // Messages the session starts with.
    virtual void start(Session&) {}
    // One update message with the rectangles' pixels from frame; never called
    // without rectangles.
    virtual void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) = 0;
};

// Null for 'X' (plain frames need no rectangles) and any other letter;
// 'T' images at this JPEG quality (1 to 100).
std::unique_ptr<RectangleEncoder> rectangleEncoder(char encoding, int bytesPerPixel,
                                                   int tightQuality = SENDER_TIGHT_QUALITY);

// Whether the encoding codes canvases of this bit depth: 'X' and 'R' carry
// canvas pixels of 8, 16, 24 and 32 bits, 'Z' samples of one or two bytes
// (8 and 16 bits), 'T' three bytes a pixel (24 bits).
bool encodingTakesDepth(char encoding, int bitDepth);

// The options a viewer creates its screen decoder with for such a session:
// 32-bit host pixels shown at bitDepth, no server-side stretch, and a tile
// cache of tileSlots slots when tileSlots is above 0.
DecoderOptions sessionOptions(char encoding, int bitDepth, int width, int height, int tileSlots);

// What an 8-bit session starts with: the palette its pixels index.
void startSession(Session& session, int bitDepth);

}  // namespace sender
