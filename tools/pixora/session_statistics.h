// What a session holds, counted from its records.
#pragma once

#include <cstddef>

#include "sender/session.h"

namespace tool {

struct SessionStatistics {
    std::size_t updates = 0;
    std::size_t copies = 0;
    std::size_t tileHits = 0;  // tile records, not messages
    std::size_t tileAdds = 0;
    std::size_t controls = 0;
    std::size_t setOptions = 0;
    std::size_t states = 0;  // the records a cut session starts with
    std::size_t payloadBytes = 0;
    std::size_t fileBytes = 0;  // the session file's size
};

SessionStatistics statisticsOf(const sender::Session& session);

}  // namespace tool
