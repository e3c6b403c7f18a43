// pixora info --json: what a session holds, record by record and frame by
// frame, as one JSON object (docs/session-file.md lists its fields).
#pragma once

#include <string>

#include "session_input.h"

namespace tool {

// Writes the object to standard output: the records and frames of range only,
// the totals of the whole session.
void writeSessionJson(const std::string& file, const SessionInput& input, const FrameRange& range);

}  // namespace tool
