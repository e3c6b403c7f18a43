// Per-OS file: the stack walk of POSIX builds (glibc backtrace and dladdr).
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "logger.h"
#include "stacktrace.h"

namespace ns17 {

void logCallerStack(int maxFrames, int skip) {
    constexpr int kMaxWalk = 64;
    void* frames[kMaxWalk];
    int wanted = skip + maxFrames < kMaxWalk ? skip + maxFrames : kMaxWalk;
    int found = backtrace(frames, wanted);
    for (int i = skip; i < found; ++i) {
        Dl_info info{};
        const char* name = "";
        char* demangled = nullptr;
        char module[512] = "";
        if (dladdr(frames[i], &info) != 0) {
            if (info.dli_sname != nullptr) {
                int status = 0;
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                name = demangled != nullptr ? demangled : info.dli_sname;
            }
            // No line information here: the module text stands in for the file.
            std::snprintf(module, sizeof(module), "%s(base:%0*" PRIXPTR ",ver=)",
                          info.dli_fname != nullptr ? info.dli_fname : "",
                          static_cast<int>(2 * sizeof(void*)),
                          reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        }
        logPrint(LOG_E, PX_INDENT, nullptr, 0, "    => %p:%-30s at %s:%d", frames[i], name, module,
                 0);
        std::free(demangled);
    }
}

}  // namespace ns17
