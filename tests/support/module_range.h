// Whether an address lies inside a loaded module, by the range the system's
// module information gives it.
#pragma once

#include <cstdint>

#include "win32.h"

#include <psapi.h>

namespace pxtest {

inline bool insideModule(HMODULE module, std::uint64_t address) {
    MODULEINFO information{};
    if (module == nullptr || !GetModuleInformation(GetCurrentProcess(), module, &information, sizeof information)) {
        return false;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(information.lpBaseOfDll);
    return address >= base && address - base < information.SizeOfImage;
}

}  // namespace pxtest
