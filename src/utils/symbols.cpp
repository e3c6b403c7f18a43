#include "symbols.h"

#include "logger.h"
#include "module_info.h"

namespace ns17::win32 {

void logStackFrame(const void* pc, const char* name, const char* file, int line) {
    if (file != nullptr) {
        PX_LOG_NOLOC(LOG_E, "    => %p:%-30s at %s:%d", pc, name, file, line);
        return;
    }
    const std::string module = moduleText(pc);
    PX_LOG_NOLOC(LOG_E, "    => %p:%-30s at %s:%d", pc, name, module.c_str(), 0);
}

}  // namespace ns17::win32
