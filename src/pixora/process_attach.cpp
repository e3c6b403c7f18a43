#include "process_attach.h"

#include "utils/logger.h"

HMODULE _hModule = nullptr;

bool onProcessAttach(HMODULE module) {
    PX_ASSERT(_hModule == nullptr);
    _hModule = module;
    return true;
}

bool onProcessDetach() {
    PX_TRACE_SCOPE("unloading");
    ns17::logFlush();
    return true;
}
