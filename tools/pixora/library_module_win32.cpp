#include "library_module.h"

namespace tool {

// The tool's calls go through stubs of its own import table, so a linked
// address is in the tool: the library is asked for by name, its functions
// by their exported names.
HMODULE libraryModule(const void*) { return GetModuleHandleA("PixoraMobile.dll"); }

const void* exportedAddress(HMODULE library, const char* name, const void*) {
    return reinterpret_cast<const void*>(GetProcAddress(library, name));
}

}  // namespace tool
