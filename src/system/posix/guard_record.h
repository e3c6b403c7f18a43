// Per-system header: what a guard of POSIX builds holds. A guard is a frame on
// this thread's list, whose filter raiseException runs before it throws; an
// unwind release needs nothing, as a failure is a C++ exception.
#pragma once

#include <utility>

#include "pixora/PixoraMobile.h"
#include "utils/guard_frame.h"

namespace ns17 {

struct GuardRecord {
    GuardFrame* frame;
};

struct UnwindRecord {};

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
