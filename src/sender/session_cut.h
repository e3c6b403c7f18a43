// A cut session: frames A to B of a session as a session of their own. It
// starts with what the screen decoder held at frame A (the messages that set
// it up: options, palette, clip and 3-D, rotate, 'T' table blocks; then its
// canvas pixels, inflate state, tile store and cursor cache as state records),
// so that it plays exactly as frames A to B of the original.
#pragma once

#include <cstddef>

#include "sender/session.h"
#include "sender/session_player.h"

namespace sender {

struct CutSession {
    Session session;
    // The frame of the original the cut starts at (from 1): A, or the
    // nearest earlier frame whose inflate state the screen decoder could
    // save, when at A a run or inflated bytes went on into the next message.
    std::size_t firstFrame;
};

// Frames first to last (from 1, both included) of session, taking the state
// from screen decoders made by library. Times start at 0 with the first
// frame's. Throws std::invalid_argument for frames outside the session, and
// SessionPlayError when the frames before cannot be played or their state
// cannot be taken.
CutSession cutSession(const Session& session, std::size_t first, std::size_t last, DecoderFactory library);

}  // namespace sender
