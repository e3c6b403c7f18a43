// Decoding failures and the guards that report them.
//
// raiseException is the one place a failure starts. Before anything unwinds it
// runs the filters of the guards active on this thread, innermost first, as a
// structured-exception search would; each logs its three lines. Then the same
// failure goes on unchanged: guards never swallow and never translate. A
// failure the viewer's own stream throws is reported by each guard it passes.
#pragma once

#include <cstdint>
#include <utility>

#include "pixora/PixoraMobile.h"

namespace ns17 {

// What a guard's filter sees of the failure.
struct ExceptionInfo {
    std::uint32_t code;
    const void* address;
};

using GuardExtraFilter = void (*)(const ExceptionInfo& info);

// One active guard; lives on the stack of the guarded call.
struct GuardFrame {
    const char* name;
    const void* pointer;
    std::int32_t count;
    const char* file;
    int line;
    GuardExtraFilter extra;  // when set, runs after the three lines (the update guard's dump)
    GuardFrame* outer;
};

[[noreturn]] void raiseException(std::uint32_t code);
[[noreturn]] void raiseExceptionAt(std::uint32_t code, const void* address);

// Logs "exception %s(%p,%d): excode=0x%x, pid=%d, eip=%p ---" three times; returns 0.
int guardFilter(const ExceptionInfo& info, const GuardFrame& frame);

class GuardRegistration {
public:
    explicit GuardRegistration(GuardFrame& frame);
    ~GuardRegistration();
    GuardRegistration(const GuardRegistration&) = delete;
    GuardRegistration& operator=(const GuardRegistration&) = delete;

private:
    GuardFrame& m_frame;
};

#ifndef _WIN32
// A failure that reaches a guard without coming through raiseException (one
// the viewer's own Read threw) has had no filter run: the guard runs its own
// as the failure passes, so that each guard reports it once, innermost first.
void reportPassingFailure(const StructuredException& failure, const GuardFrame& frame);
#endif

// Runs body inside a guard: a frame on this thread's list, whose filter
// raiseException runs; no system exception frame is set up, on any OS.
template <class Body>
decltype(auto) guarded(const char* name, const void* pointer, std::int32_t count, const char* file,
                       int line, Body&& body, GuardExtraFilter extra = nullptr) {
    GuardFrame frame{name, pointer, count, file, line, extra, nullptr};
    GuardRegistration registration(frame);
#ifdef _WIN32
    return std::forward<Body>(body)();
#else
    try {
        return std::forward<Body>(body)();
    } catch (const StructuredException& failure) {
        reportPassingFailure(failure, frame);
        throw;
    }
#endif
}

}  // namespace ns17

#define PX_GUARDED(name, pointer, count, ...) \
    ::ns17::guarded((name), (pointer), (count), __FILE_NAME__, __LINE__, __VA_ARGS__)
