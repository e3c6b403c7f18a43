#include "symbols.h"

#include "format_text.h"
#include "logger.h"
#include "module_info.h"
#include "zMiniDump.h"

namespace ns17::win32 {

std::string symbolTextOf(const char* name, const char* file, int line) {
    std::string text = name != nullptr ? name : "???";
    if (file != nullptr) {
        char suffix[260];
        formatText(suffix, sizeof(suffix), " at %s:%d", file, line);
        text += suffix;
    }
    return text;
}

bool hasWalkableStack(const EXCEPTION_POINTERS* exception) {
    return exception != nullptr && exception->ExceptionRecord != nullptr &&
           exception->ContextRecord != nullptr &&
           exception->ExceptionRecord->ExceptionCode != kStackOverflow;
}

void logStackFrame(const void* pc, const char* name, const char* file, int line) {
    if (file != nullptr) {
        PX_LOG_NOLOC(LOG_E, "    => %p:%-30s at %s:%d", pc, name, file, line);
        return;
    }
    const std::string module = moduleText(pc);
    PX_LOG_NOLOC(LOG_E, "    => %p:%-30s at %s:%d", pc, name, module.c_str(), 0);
}

}  // namespace ns17::win32
