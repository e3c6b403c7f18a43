// snprintf with the conversions of the log lines ("%p" as eight or sixteen
// upper-case hex digits), for texts that are built first and logged later.
#pragma once

#include <cstddef>

#include "format_attribute.h"

namespace ns17 {

int formatText(char* buffer, std::size_t size, const char* format, ...)
    PX_PRINTF_FORMAT(3, 4);

}  // namespace ns17
