// The library the tool is linked with, as the system loaded it, and where
// its exported functions are in it.
#pragma once

#include "win32.h"

namespace tool {

// The module an address is in; null when it is in none.
inline HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module) ? module : nullptr;
}

// The library's module; null when the system does not know it. linked is
// the address of one of its functions as the tool is linked with it.
HMODULE libraryModule(const void* linked);

// Where the exported function name is: in the library, or elsewhere when
// something else took its place; null when the library does not export it.
const void* exportedAddress(HMODULE library, const char* name, const void* linked);

}  // namespace tool
