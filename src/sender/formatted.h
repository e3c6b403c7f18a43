// printf into a std::string, for the messages of thrown errors.
#pragma once

#include <string>

#include "format_attribute.h"

namespace sender {

// The formatted text, cut at 255 characters.
std::string formatted(const char* format, ...) PX_PRINTF_FORMAT(1, 2);

}  // namespace sender
