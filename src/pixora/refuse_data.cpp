#include "pixora/refuse_data.h"

namespace ns17 {

void refuseData(const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logPrintV(LOG_E, PX_INDENT, file, line, format, args);
    va_end(args);
    raiseException(PIXORA_E_INVALID_DATA);
}

}  // namespace ns17
