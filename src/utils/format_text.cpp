#include "format_text.h"

#include <cstdarg>
#include <cstdio>

#include "print_format.h"

namespace ns17 {

int formatText(char* buffer, std::size_t size, const char* format, ...) {
    char portable[1024];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, size, portablePrintFormat(format, portable, sizeof(portable)), args);
    va_end(args);
    return written;
}

}  // namespace ns17
