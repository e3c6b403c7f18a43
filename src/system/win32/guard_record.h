// Per-system header: what a guard of Windows builds holds: an x86
// exception-registration record on the thread's chain, whose handler runs the
// guard's filter on the system's search pass (or, for an unwind release,
// releases when the unwind passes).
#pragma once

#include <utility>

#include "utils/guard_frame.h"

namespace ns17 {

// Laid out as EXCEPTION_REGISTRATION_RECORD (next, handler), then the guard.
struct GuardRecord {
    void* next;
    void* handler;
    GuardFrame* frame;
};

// Laid out as EXCEPTION_REGISTRATION_RECORD (next, handler), then the release.
struct UnwindRecord {
    void* next;
    void* handler;
    void (*release)(void*);
    void* context;
};

// Runs body within the registered record: the system's search pass finds it.
template <class Body>
decltype(auto) runGuarded(const GuardFrame&, Body&& body) {
    return std::forward<Body>(body)();
}

}  // namespace ns17
