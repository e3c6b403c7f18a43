// Per-OS file: the system's loader is LoadLibraryW of the kernel library.
#include "dll_loader.h"
#include "logger.h"
#include "scrambled_name.h"

namespace ns17 {
namespace {

using Loader = HMODULE(WINAPI*)(LPCWSTR name);

struct LoaderNames {
    const char* routine;
    const wchar_t* module;
};

const LoaderNames& loaderNames() {
    static ScrambledName routine("LoadLibraryW");
    static ScrambledWideName module(L"kernel32.dll");
    static const LoaderNames names{routine.unscrambled(), module.unscrambled()};
    return names;
}

}  // namespace

HMODULE loadModule(const wchar_t* libraryName) {
    const LoaderNames& names = loaderNames();
    auto loader = reinterpret_cast<Loader>(exportLookup(GetModuleHandleW(names.module), names.routine));
    HMODULE module = loader != nullptr ? loader(libraryName) : nullptr;
    if (module == nullptr) {
        const ErrorText error = errorText(0);
        logPrintW(LOG_E, PX_INDENT, __FILE_NAME__, __LINE__, L"can not load %p.%s",
                  reinterpret_cast<void*>(loader), libraryName);
        PX_LOG_NOLOC(LOG_E, "    : %s", error.text);
    }
    return module;
}

}  // namespace ns17
