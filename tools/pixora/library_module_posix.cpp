#include "library_module.h"

namespace tool {

// The dynamic linker binds the tool's calls to the functions themselves.
HMODULE libraryModule(const void* linked) { return moduleOf(linked); }

const void* exportedAddress(HMODULE, const char*, const void* linked) { return linked; }

}  // namespace tool
