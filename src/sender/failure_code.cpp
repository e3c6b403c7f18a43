/*
 * Turns a numeric failure code into its constant's name with a short reason in brackets; a code
 * without a case of its own falls to the default text, so a new one needs a case here.
 */
#include "sender/failure_code.h"

#include "pixora/PixoraMobile.h"

namespace sender {

std::string failureCodeName(std::uint32_t code) {
    switch (code) {
    case PIXORA_E_READ_FAILED: return "PIXORA_E_READ_FAILED (a read from the payload stream failed)";
    case PIXORA_E_INVALID_DATA: return "PIXORA_E_INVALID_DATA (message data breaks its format)";
    case PIXORA_E_INFLATE_FAILED: return "PIXORA_E_INFLATE_FAILED (an inflate call failed)";
    case PIXORA_E_NO_INFLATER: return "PIXORA_E_NO_INFLATER (no inflate object could be made)";
    case PIXORA_E_INVALID_STATE:
        return "PIXORA_E_INVALID_STATE (the screen decoder lacks an object the message needs)";
    default: return "an unknown code";
    }
}

}  // namespace sender
