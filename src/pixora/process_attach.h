// What the library does when the process loads and unloads it. The loader's
// entry point (DllMain on Windows, the shared object's constructor and
// destructor elsewhere) calls these under the loader lock: they must not start
// or wait for threads. Attach installs the crash handlers, reads "info.ini",
// opens the log file beside the library and writes the header; detach puts
// the handlers back and flushes the log, which stays open.
#pragma once

#include "win32.h"

bool onProcessAttach(HMODULE module);
bool onProcessDetach();
