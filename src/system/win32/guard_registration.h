// Per-system header: guards of Windows builds. A guard is an x86
// exception-registration record on the thread's chain, whose handler runs the
// guard's filter on the system's search pass.
#pragma once

#include <utility>

#include "utils/guard_frame.h"

namespace ns17 {

class GuardRegistration {
public:
    explicit GuardRegistration(GuardFrame& frame);
    ~GuardRegistration();
    GuardRegistration(const GuardRegistration&) = delete;
    GuardRegistration& operator=(const GuardRegistration&) = delete;

private:
    // Laid out as EXCEPTION_REGISTRATION_RECORD (next, handler), then the guard.
    struct Record {
        void* next;
        void* handler;
        GuardFrame* frame;
    } m_record;
};

// While alive, a record on the thread's chain whose handler calls
// release(context) when the unwind of a structured exception passes it.
class UnwindRelease {
public:
    UnwindRelease(void (*release)(void*), void* context);
    ~UnwindRelease();
    UnwindRelease(const UnwindRelease&) = delete;
    UnwindRelease& operator=(const UnwindRelease&) = delete;

    // Laid out as EXCEPTION_REGISTRATION_RECORD (next, handler), then the release.
    struct Record {
        void* next;
        void* handler;
        void (*release)(void*);
        void* context;
    };

private:
    Record m_record;
};

// Runs body within the registered record: the system's search pass finds it.
template <class Body>
decltype(auto) runGuarded(const GuardFrame&, Body&& body) {
    return std::forward<Body>(body)();
}

}  // namespace ns17
