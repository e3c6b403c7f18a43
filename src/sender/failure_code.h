// The names of the codes that decoding raises, for reports of a failed message.
#pragma once

#include <cstdint>
#include <string>

namespace sender {

// "PIXORA_E_INVALID_DATA (message data breaks its format)" for the library's
// codes; "an unknown code" for any other.
std::string failureCodeName(std::uint32_t code);

}  // namespace sender
