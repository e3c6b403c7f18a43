#include "exception_guard.h"

#include "logger.h"
#include "win32.h"

namespace ns17 {

__attribute__((noinline)) void raiseException(std::uint32_t code) {
    raiseExceptionAt(code, __builtin_return_address(0));
}

int guardFilter(const ExceptionInfo& info, const GuardFrame& frame) {
    for (int i = 0; i < 3; ++i) {
        logPrint(LOG_E, PX_INDENT, frame.file, frame.line,
                 "exception %s(%p,%d): excode=0x%x, pid=%d, eip=%p ---", frame.name, frame.pointer,
                 frame.count, info.code, static_cast<int>(GetCurrentProcessId()), info.address);
    }
    return 0;
}

}  // namespace ns17
