#include "exception_guard.h"

#include "logger.h"
#include "win32.h"

namespace ns17 {
namespace {

thread_local GuardFrame* t_innermostGuard = nullptr;
#ifndef _WIN32
// The failure on its way out has been reported by every guard it leaves.
thread_local bool t_filtersRan = false;
#endif

// The search phase of a structured exception: every active guard's filter,
// innermost first, before anything unwinds. No filter handles the failure.
void runGuardFilters(const ExceptionInfo& info) {
    for (GuardFrame* frame = t_innermostGuard; frame != nullptr; frame = frame->outer) {
        guardFilter(info, *frame);
        if (frame->extra != nullptr) {
            frame->extra(info);
        }
    }
}

}  // namespace

void raiseExceptionAt(std::uint32_t code, const void* address) {
    ExceptionInfo info{code, address};
    runGuardFilters(info);
#ifdef _WIN32
    RaiseException(code, 0, 0, nullptr);
    __builtin_unreachable();
#else
    t_filtersRan = t_innermostGuard != nullptr;
    throw StructuredException{code, address};
#endif
}

#ifndef _WIN32
void reportPassingFailure(const StructuredException& failure, const GuardFrame& frame) {
    if (!t_filtersRan) {
        const ExceptionInfo info{failure.code, failure.address};
        guardFilter(info, frame);
        if (frame.extra != nullptr) {
            frame.extra(info);
        }
    }
    if (frame.outer == nullptr) {
        t_filtersRan = false;
    }
}
#endif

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

GuardRegistration::GuardRegistration(GuardFrame& frame) : m_frame(frame) {
    frame.outer = t_innermostGuard;
    t_innermostGuard = &frame;
}

GuardRegistration::~GuardRegistration() { t_innermostGuard = m_frame.outer; }

}  // namespace ns17
