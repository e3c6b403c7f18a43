// The assertion routine's stack, walked from the caller's context
// as the report walks an exception's.
#include "stacktrace.h"
#include "context_capture.h"
#include "symbols.h"
#include "win32.h"

namespace ns17 {

__attribute__((noinline)) void logCallerStack(int maxFrames, int skip) {
    CONTEXT context;
    PX_CAPTURE_CONTEXT(context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = 1;
    record.ExceptionAddress = __builtin_return_address(0);
    EXCEPTION_POINTERS pointers{&record, &context};
    win32::SymbolHandlerScope scope;
    win32::logStackTrace(&pointers, maxFrames, skip);
}

}  // namespace ns17
