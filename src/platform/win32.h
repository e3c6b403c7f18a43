// The one platform header: the Win32 API on Windows, our own subset elsewhere.
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they build on.
#include <dbghelp.h>
#include <psapi.h>
#else
#include "posix/win32_types.h"
#include "posix/win32_kernel.h"
#include "posix/win32_gdi.h"
#include "posix/win32_user.h"
#endif
