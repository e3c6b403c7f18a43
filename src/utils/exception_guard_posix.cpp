// Per-OS file: guards of POSIX builds, a thread-local list of frames whose
// filters the raise runs before it throws.
#include "exception_guard.h"

namespace ns17 {
namespace {

thread_local GuardFrame* t_innermostGuard = nullptr;
// The failure on its way out has been reported by every guard it leaves.
thread_local bool t_filtersRan = false;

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
    t_filtersRan = t_innermostGuard != nullptr;
    throw StructuredException{code, address};
}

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

GuardRegistration::GuardRegistration(GuardFrame& frame) : m_record{&frame} {
    frame.outer = t_innermostGuard;
    t_innermostGuard = &frame;
}

GuardRegistration::~GuardRegistration() { t_innermostGuard = m_record.frame->outer; }

// The C++ exception's own unwind runs releasedOnUnwind's catch.
UnwindRelease::UnwindRelease(void (*)(void*), void*) {}

UnwindRelease::~UnwindRelease() = default;

}  // namespace ns17
