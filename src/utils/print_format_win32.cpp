// Per-OS file: the formats are the run-time's own, nothing to rewrite.
#include "print_format.h"

namespace ns17 {

const char* portablePrintFormat(const char* format, char*, size_t) { return format; }

const wchar_t* portablePrintFormatW(const wchar_t* format, wchar_t*, size_t) { return format; }

}  // namespace ns17
