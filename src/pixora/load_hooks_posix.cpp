// Per-OS file: the shared object's load and unload hooks, the counterpart of
// DllMain. Only libPixoraMobile.so has them, so that programs that link the
// library's code statically (the tests) never write log files.
#include "process_attach.h"
#include "win32.h"

namespace {

HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ownModule), &module);
    return module;
}

__attribute__((constructor)) void onLoad() { onProcessAttach(ownModule()); }

__attribute__((destructor)) void onUnload() { onProcessDetach(); }

}  // namespace
