// The module and process lines of the log header.
#pragma once

#include <string>

#include "win32.h"

namespace ns17 {

// "Range=%p(%p,%p), Path=%s": the handle, the image's first and one-past-last
// address, and the module's path.
std::string moduleRangeText(HMODULE module);

// "PId=%d, Exectime=%04d-%02d-%02d,%02d:%02d:%02d, User=%s, Session(Active/Process)=%d/%d"
std::string processInfoText();

// The account name of the process's user, or "???".
std::string currentUserName();
// The session attached to the physical console, or -1.
int activeConsoleSessionId();
// The session of this process, or -1.
int processSessionId();

// Where a module's image lies in memory; false (and zeros) with the lines of
// the failed lookup.
bool moduleImageRange(HMODULE module, const void*& start, const void*& end);

}  // namespace ns17
