// Where two copies of a screen differ, as the rectangles a sender updates:
// the blocks that differ, joined into runs along each block row and runs of
// equal extent joined down the rows.
#pragma once

#include <vector>

#include "pixora/PixoraMobile.h"
#include "sender/demo_canvas.h"

namespace sender {

// Blocks of block x block pixels (smaller at the right and bottom edges).
// The canvases have the same size and format.
std::vector<RectHeader> changedAreas(const DemoCanvas& from, const DemoCanvas& to, int block);

}  // namespace sender
