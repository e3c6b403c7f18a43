// A guard as its filter and the system's registration see it.
#pragma once

#include <cstdint>

namespace ns17 {

// What a guard's filter sees of the failure.
struct ExceptionInfo {
    std::uint32_t code;
    const void* address;
    // On Windows the system's record and processor context of the exception
    // (an EXCEPTION_POINTERS); null elsewhere.
    void* pointers = nullptr;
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
    GuardFrame* outer;       // the next guard out (the POSIX list)
};
}  // namespace ns17
