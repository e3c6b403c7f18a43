// The library's log formats follow the Windows run-time's printf: "%p" is the
// pointer in upper-case hex digits, zero-padded to its width, without prefix;
// in wide formats "%s" is a wide and "%S" a narrow string. Every build prints
// through a C99 printf (glibc's; mingw's own on Windows, which also writes %p
// in lower case), so these turn a format into the C99 equivalent, in the
// caller's buffer.
#pragma once

#include <cstddef>

namespace ns17 {

// Returns format itself when nothing needs rewriting or the buffer is too small.
// The result keeps the format's conversions, so callers' format checks hold.
const char* portablePrintFormat(const char* format, char* buffer, size_t size)
    __attribute__((format_arg(1)));
const wchar_t* portablePrintFormatW(const wchar_t* format, wchar_t* buffer, size_t size);

}  // namespace ns17
