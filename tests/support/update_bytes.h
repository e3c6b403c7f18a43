// An update message of any encoding as the sender built it: the record and the
// payload bytes its body pulls from the stream, so that tables of cases can
// hold messages of different encodings.
#pragma once

#include <cstdint>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace pxtest {

struct UpdateBytes {
    UpdateMessage header;
    std::vector<std::uint8_t> payload;
};

// From any sender message with an UpdateMessage header and a payload.
template <class Message>
UpdateBytes updateBytes(const Message& message) {
    return {message.header, message.payload};
}

}  // namespace pxtest
