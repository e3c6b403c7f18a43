// snprintf with the conversions of the log lines ("%p" as eight or sixteen
// upper-case hex digits), for texts that are built first and logged later.
#pragma once

#include <cstddef>

namespace ns17 {

int formatText(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace ns17
