// An update message as the remote host sends it: the record the viewer hands
// to Decode and the bytes it puts into the payload stream for it.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

struct UpdateRecord {
    UpdateMessage header;
    std::vector<std::uint8_t> payload;
};

}  // namespace sender
