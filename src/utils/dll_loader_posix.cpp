// Per-OS file: the system's loader is dlopen of the C library.
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "dll_loader.h"
#include "scrambled_name.h"

namespace ns17 {
namespace {

// A bare name gets the shared-object suffix, as Windows adds ".dll".
std::string fileNameFor(const wchar_t* libraryName) {
    std::string name(std::wcslen(libraryName) * MB_LEN_MAX, '\0');
    size_t length = std::wcstombs(name.data(), libraryName, name.size());
    if (length == static_cast<size_t>(-1)) {
        return {};
    }
    name.resize(length);
    if (name.find('/') == std::string::npos && name.find(".so") == std::string::npos) {
        name += ".so";
    }
    return name;
}

HMODULE openLibrary(void* routine, const wchar_t* libraryName) {
    auto open = reinterpret_cast<void* (*)(const char* file, int mode)>(routine);
    const std::string file = fileNameFor(libraryName);
    void* loaded = file.empty() ? nullptr : open(file.c_str(), RTLD_NOW);
    link_map* map = nullptr;
    HMODULE module = nullptr;
    if (loaded != nullptr && dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0) {
        module = GetModuleHandleA(map->l_name[0] != '\0' ? map->l_name : nullptr);
    }
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

}  // namespace

const SystemLoader& systemLoader() {
    static ScrambledName routine("dlopen");
    static ScrambledWideName module(L"libc.so.6");
    static const SystemLoader loader{routine.unscrambled(), module.unscrambled(), &openLibrary};
    return loader;
}

}  // namespace ns17
