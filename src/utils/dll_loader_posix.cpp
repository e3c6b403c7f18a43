// Per-OS file: the system's loader is dlopen of the C library.
#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "dll_loader.h"
#include "logger.h"
#include "scrambled_name.h"

namespace ns17 {
namespace {

using Loader = void* (*)(const char* file, int mode);

struct LoaderNames {
    const char* routine;
    const wchar_t* module;
};

const LoaderNames& loaderNames() {
    static ScrambledName routine("dlopen");
    static ScrambledWideName module(L"libc.so.6");
    static const LoaderNames names{routine.unscrambled(), module.unscrambled()};
    return names;
}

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

}  // namespace

HMODULE loadModule(const wchar_t* libraryName) {
    const LoaderNames& names = loaderNames();
    auto loader = reinterpret_cast<Loader>(exportLookup(GetModuleHandleW(names.module), names.routine));
    HMODULE module = nullptr;
    if (loader != nullptr) {
        const std::string file = fileNameFor(libraryName);
        void* loaded = file.empty() ? nullptr : loader(file.c_str(), RTLD_NOW);
        link_map* map = nullptr;
        if (loaded != nullptr && dlinfo(loaded, RTLD_DI_LINKMAP, &map) == 0) {
            module = GetModuleHandleA(map->l_name[0] != '\0' ? map->l_name : nullptr);
        }
        if (module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
        }
    }
    if (module == nullptr) {
        const ErrorText error = errorText(0);
        logPrintW(LOG_E, PX_INDENT, __FILE_NAME__, __LINE__, L"can not load %p.%s",
                  reinterpret_cast<void*>(loader), libraryName);
        PX_LOG_NOLOC(LOG_E, "    : %s", error.text);
    }
    return module;
}

}  // namespace ns17
