// What the library does when the process loads and unloads it. The loader's
// entry point (DllMain on Windows) calls these under the loader lock: they
// must not load libraries, start or wait for threads.
#pragma once

#include "win32.h"

bool onProcessAttach(HMODULE module);
bool onProcessDetach();
