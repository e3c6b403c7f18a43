// Per-OS file: the system's loader is LoadLibraryW of the kernel library.
#include "dll_loader.h"
#include "scrambled_name.h"

namespace ns17 {
namespace {

HMODULE loadLibrary(void* routine, const wchar_t* libraryName) {
    return reinterpret_cast<HMODULE(WINAPI*)(LPCWSTR)>(routine)(libraryName);
}

}  // namespace

const SystemLoader& systemLoader() {
    static ScrambledName routine("LoadLibraryW");
    static ScrambledWideName module(L"kernel32.dll");
    static const SystemLoader loader{routine.unscrambled(), module.unscrambled(), &loadLibrary};
    return loader;
}

}  // namespace ns17
