// Per-system header: guards of POSIX builds. A guard is a frame on this
// thread's list, whose filter raiseException runs before it throws.
#pragma once

#include <utility>

#include "pixora/PixoraMobile.h"
#include "utils/guard_frame.h"

namespace ns17 {

class GuardRegistration {
public:
    explicit GuardRegistration(GuardFrame& frame);
    ~GuardRegistration();
    GuardRegistration(const GuardRegistration&) = delete;
    GuardRegistration& operator=(const GuardRegistration&) = delete;

private:
    GuardFrame& m_frame;
};

// Does nothing here: a failure is a C++ exception, and releasedOnUnwind
// releases as it passes.
class UnwindRelease {
public:
    UnwindRelease(void (*release)(void*), void* context);
    ~UnwindRelease();
    UnwindRelease(const UnwindRelease&) = delete;
    UnwindRelease& operator=(const UnwindRelease&) = delete;
};

// A failure that reaches a guard without coming through raiseException (one
// the viewer's own Read threw) has had no filter run: the guard runs its own
// as the failure passes, so that each guard reports it once, innermost first.
void reportPassingFailure(const StructuredException& failure, const GuardFrame& frame);

// Runs body within the registered frame.
template <class Body>
decltype(auto) runGuarded(const GuardFrame& frame, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const StructuredException& failure) {
        reportPassingFailure(failure, frame);
        throw;
    }
}

}  // namespace ns17
