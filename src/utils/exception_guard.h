// Decoding failures and the guards that report them.
//
// raiseException is the one place a failure starts: RaiseException on Windows,
// a thrown StructuredException elsewhere. Before anything unwinds, the filters
// of the guards active on this thread run, innermost first; each logs its
// three lines. Then the same failure goes on unchanged: guards never swallow
// and never translate. A failure the viewer's own stream raises or throws is
// reported by each guard it passes.
//
// On Windows a guard is an x86 exception-registration record on the thread's
// chain, which the system's search pass visits. A structured exception runs no
// destructor of g++ code on its way out: nothing that must be released may be
// held across a call that can raise; only the guards' records are taken off
// the chain (by the unwind of whoever handles the exception). Where an owner
// cannot help being in flight, releasedOnUnwind puts a record of its own on the
// chain, whose handler releases it when that unwind passes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "guard_record.h"
#include "pixora/PixoraMobile.h"
#include "utils/guard_frame.h"

namespace ns17 {

[[noreturn]] void raiseException(std::uint32_t code);
[[noreturn]] void raiseExceptionAt(std::uint32_t code, const void* address);

// Logs "exception %s(%p,%d): excode=0x%x, pid=%d, eip=%p ---" three times; returns 0.
int guardFilter(const ExceptionInfo& info, const GuardFrame& frame);

// While alive, frame is the thread's innermost guard.
class GuardRegistration {
public:
    explicit GuardRegistration(GuardFrame& frame);
    ~GuardRegistration();
    GuardRegistration(const GuardRegistration&) = delete;
    GuardRegistration& operator=(const GuardRegistration&) = delete;

private:
    GuardRecord m_record;
};

// While alive on Windows, a record on the thread's chain whose handler calls
// release(context) when the unwind of a structured exception passes it.
// Elsewhere it does nothing.
class UnwindRelease {
public:
    UnwindRelease(void (*release)(void*), void* context);
    ~UnwindRelease();
    UnwindRelease(const UnwindRelease&) = delete;
    UnwindRelease& operator=(const UnwindRelease&) = delete;

private:
    [[maybe_unused]] UnwindRecord m_record;  // empty where a failure is a C++ exception
};

// Runs body; should a failure leave it, release(context) runs as it passes
// (on Windows while the viewer's handler unwinds, elsewhere as the C++
// exception goes through), and the failure goes on unchanged. A failure that
// no handler takes ends the process without an unwind.
template <class Body>
decltype(auto) releasedOnUnwind(void (*release)(void*), void* context, Body&& body) {
    UnwindRelease registration(release, context);
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        release(context);
        throw;
    }
}

// The same for an owner in flight: it is emptied as the failure passes.
template <class T, class Body>
decltype(auto) resetOnUnwind(std::unique_ptr<T>& owner, Body&& body) {
    return releasedOnUnwind([](void* held) { static_cast<std::unique_ptr<T>*>(held)->reset(); }, &owner,
                            std::forward<Body>(body));
}

// Runs body inside a guard: on Windows an exception-registration record,
// elsewhere a frame on this thread's list whose filter raiseException runs.
template <class Body>
decltype(auto) guarded(const char* name, const void* pointer, std::int32_t count, const char* file,
                       int line, Body&& body, GuardExtraFilter extra = nullptr) {
    GuardFrame frame{name, pointer, count, file, line, extra, nullptr};
    GuardRegistration registration(frame);
    return runGuarded(frame, std::forward<Body>(body));
}

}  // namespace ns17

#define PX_GUARDED(name, pointer, count, ...) \
    ::ns17::guarded((name), (pointer), (count), __FILE_NAME__, __LINE__, __VA_ARGS__)
