// Whether the suite runs under Wine, whose GDI differs from Windows in places.
// Each test that meets such a place keeps its exact check elsewhere and says
// what Wine was measured to do. Always false off Windows.
#pragma once

#include "win32.h"

namespace pxtest {

inline bool underWine() {
#ifdef _WIN32
    static const bool wine =
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
#else
    return false;
#endif
}

}  // namespace pxtest
