// Message data that breaks a limit ends the message: one level-4 line at the
// caller's location, then PIXORA_E_INVALID_DATA, which the guards of the call
// report on its way out.
#pragma once

#include <cstdarg>
#include <utility>

#include "pixora/PixoraMobile.h"
#include "utils/exception_guard.h"
#include "utils/logger.h"

namespace ns17 {

[[noreturn]] void refuseData(const char* file, int line, const char* format, ...)
    PX_PRINTF_FORMAT(3, 4);

// The same with a diagnostic step (a dump of the refused record) between the
// line and the raise.
template <class Diagnose>
[[noreturn]] PX_PRINTF_FORMAT(4, 5) void refuseDataAfter(Diagnose&& diagnose, const char* file,
                                                                       int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logPrintV(LOG_E, PX_INDENT, file, line, format, args);
    va_end(args);
    std::forward<Diagnose>(diagnose)();
    raiseException(PIXORA_E_INVALID_DATA);
}

}  // namespace ns17

#define PX_REFUSE_DATA(...) ::ns17::refuseData(__FILE_NAME__, __LINE__, __VA_ARGS__)
#define PX_REFUSE_DATA_AFTER(diagnose, ...) \
    ::ns17::refuseDataAfter((diagnose), __FILE_NAME__, __LINE__, __VA_ARGS__)
