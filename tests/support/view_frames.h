// What pixora view must show of a session, as replay --png writes it: the
// suites that read view's window back (from an X server, from the Windows
// desktop) compare it with these.
#pragma once

#include "png_picture.h"
#include "tool_command.h"

namespace pxtest {

struct ViewFrames {
    Picture five, six;  // after frames 5 and 6
    Picture turned;     // after frame 6, turned a quarter
};

// Records s.pxsn of 8 frames of 320x200 in the current directory and
// replays it; a picture that could not be made stays empty.
inline ViewFrames recordViewFrames() {
    if (runTool("record s.pxsn --frames 8 --width 320 --height 200") != 0) return {};
    runTool("replay s.pxsn --frames 1-5 --png five.png");
    runTool("replay s.pxsn --frames 1-6 --png six.png");
    runTool("replay s.pxsn --frames 1-6 --rotate 1 --png turned.png");
    return {readPng("five.png"), readPng("six.png"), readPng("turned.png")};
}

}  // namespace pxtest
