// Finds where a picture scrolled vertically between two copies of a screen:
// the largest area whose rows all equal the rows dy below (dy > 0: content
// moved up) or above in the older copy, found by voting on row segments.
#pragma once

#include <optional>

#include "pixora/PixoraMobile.h"
#include "sender/demo_canvas.h"

namespace sender {

struct FoundScroll {
    RectHeader area;  // in to: every row y of it equals row y + dy of from
    int dy;
};

// The area of the voted shifts that makes the most changed pixels equal;
// none when none makes at least minRows changed rows equal. The canvases
// have the same size and format.
std::optional<FoundScroll> findVerticalScroll(const DemoCanvas& from, const DemoCanvas& to, int minRows);

}  // namespace sender
