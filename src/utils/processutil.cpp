#include "processutil.h"

#include "format_text.h"
#include "module_info.h"

namespace ns17 {

std::string moduleRangeText(HMODULE module) {
    const void* start = nullptr;
    const void* end = nullptr;
    moduleImageRange(module, start, end);
    const std::string path = win32::moduleOf(module).path;
    char text[MAX_PATH + 96];
    formatText(text, sizeof(text), "Range=%p(%p,%p), Path=%s", static_cast<void*>(module), start,
               end, path.c_str());
    return text;
}

std::string processInfoText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // One statement each: what each logs (a missing function, a failure) comes in this order.
    const std::string user = currentUserName();
    const int activeSession = activeConsoleSessionId();
    const int processSession = processSessionId();
    char text[512];
    formatText(text, sizeof(text),
               "PId=%d, Exectime=%04d-%02d-%02d,%02d:%02d:%02d, User=%s, Session(Active/Process)=%d/%d",
               static_cast<int>(GetCurrentProcessId()), now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond, user.c_str(), activeSession, processSession);
    return text;
}

}  // namespace ns17
