// The demo's remote host: the synthetic desktop sent as one session in one
// encoding. 'X' sends every frame whole. The other encodings send only what
// changed: the editor's scroll as a copy-rectangle message, the dialog and
// the animation recalled from the tile cache once their tiles are stored
// (hits first, adds after the frame's update), and the rest as the update
// rectangles of the encoding.
#pragma once

#include <cstddef>
#include <vector>

#include "sender/demo_canvas.h"
#include "sender/rectangle_encoder.h"
#include "sender/session.h"

namespace sender {

struct DemoSettings {
    char encoding = 'R';  // 'X', 'R', 'Z' or 'T'
    int width = 640;
    int height = 360;
    int frames = 30;
    int bitDepth = 0;  // 0: the encoding's demo depth
    int tightQuality = SENDER_TIGHT_QUALITY;  // of 'T' images, 1 to 100
};

inline constexpr int DEMO_TILE_SLOTS = 16;
// The least PSNR a 'T' window may show against the frame meant.
inline constexpr double DEMO_TIGHT_MIN_PSNR = 28.0;
inline constexpr int DEMO_DAMAGE_BLOCK = 16;

// The canvas depth each encoding is shown with: 'Z' codes samples of up to
// two bytes and 'T' decodes three bytes a pixel; 'X' and 'R' take 32 bits.
// 0 for any other letter.
int demoBitDepth(char encoding);
// The depth the settings show the desktop with.
int demoDepth(const DemoSettings& settings);

// Frame i arrives at i x FIXED_FRAME_MS.
struct DemoSession {
    Session session;
    std::vector<std::size_t> frameEnds;  // records up to the end of each frame
};

// Throws std::invalid_argument for an unknown encoding, a depth it does not
// code, a size outside the desktop's limits or, for 'X', above what a plain
// frame carries (plainFrameSizeFault), or fewer than one frame.
DemoSession buildDemoSession(const DemoSettings& settings);

// What the sender means the viewer's canvas to hold after frame index: the
// frame as drawn ('T' only comes near it, by what its JPEG images lose).
DemoCanvas demoFrame(const DemoSettings& settings, int index);

}  // namespace sender
