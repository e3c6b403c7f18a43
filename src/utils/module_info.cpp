#include "module_info.h"

#include "format_text.h"
#include "logger.h"
#include "win32.h"

namespace ns17::win32 {

ModuleDescription moduleOf(const void* address) {
    ModuleDescription module{"", nullptr};
    HMODULE handle = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &handle)) {
        PX_LOG_SYSCALL_FAILED("GetModuleHandleExA(%p)", address);
        return module;
    }
    char path[MAX_PATH + 1];
    if (GetModuleFileNameA(handle, path, MAX_PATH) == 0) {
        PX_LOG_SYSCALL_FAILED("GetModuleFileNameA(%p)", static_cast<void*>(handle));
    } else {
        path[MAX_PATH] = '\0';
        module.path = path;
    }
    module.base = handle;
    return module;
}

std::string moduleText(const void* address) {
    const ModuleDescription module = moduleOf(address);
    const std::string version = module.path.empty() ? "" : moduleVersion(module.path.c_str());
    char text[MAX_PATH + 128];
    formatText(text, sizeof(text), "%s(base:%p,ver=%s)", module.path.c_str(), module.base,
                  version.c_str());
    return text;
}

}  // namespace ns17::win32
