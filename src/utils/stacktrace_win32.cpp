// Per-OS file: the stack walk of Windows builds (CaptureStackBackTrace). Names
// and lines need the symbol handler; until then the module stands in for them.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "logger.h"
#include "stacktrace.h"
#include "win32.h"

namespace ns17 {

void logCallerStack(int maxFrames, int skip) {
    constexpr int kMaxWalk = 62;  // the most CaptureStackBackTrace takes on older systems
    void* frames[kMaxWalk];
    int wanted = skip + maxFrames < kMaxWalk ? skip + maxFrames : kMaxWalk;
    int found = CaptureStackBackTrace(0, static_cast<DWORD>(wanted), frames, nullptr);
    for (int i = skip; i < found; ++i) {
        char module[512] = "";
        HMODULE owner = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &owner)) {
            char path[MAX_PATH] = "";
            GetModuleFileNameA(owner, path, sizeof(path));
            std::snprintf(module, sizeof(module), "%s(base:%0*" PRIXPTR ",ver=)", path,
                          static_cast<int>(2 * sizeof(void*)),
                          reinterpret_cast<std::uintptr_t>(owner));
        }
        logPrint(LOG_E, PX_INDENT, nullptr, 0, "    => %p:%-30s at %s:%d", frames[i], "", module,
                 0);
    }
}

}  // namespace ns17
