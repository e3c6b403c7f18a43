// pixora info: the library the tool runs on and its exported functions.
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "pixora/PixoraMobile.h"

namespace tool {

namespace {

struct Export {
    const char* name;
    const void* address;
};

HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module) ? module : nullptr;
}

}  // namespace

int runInfo(const Words& words) {
    if (!CommandLine(words, {}).positional().empty()) throw UsageError("info takes no arguments");

    const Export exports[] = {
        {"Pixora_Create", reinterpret_cast<const void*>(&Pixora_Create)},
        {"Pixora_Delete", reinterpret_cast<const void*>(&Pixora_Delete)},
        {"Pixora_GetVersion", reinterpret_cast<const void*>(&Pixora_GetVersion)},
        {"Pixora_SetDebug", reinterpret_cast<const void*>(&Pixora_SetDebug)},
        {"Pixora_SetSeamless", reinterpret_cast<const void*>(&Pixora_SetSeamless)},
        {"Pixora_SetInitRotate", reinterpret_cast<const void*>(&Pixora_SetInitRotate)},
        {"Pixora_SetCanvasCreateCallbak", reinterpret_cast<const void*>(&Pixora_SetCanvasCreateCallbak)},
    };
    const std::uint32_t version = Pixora_GetVersion();
    std::printf("PixoraMobile %u.%u.%u.%u (version number %u)\n", version >> 24, (version >> 16) & 0xFF,
                (version >> 8) & 0xFF, version & 0xFF, version);

    const HMODULE library = moduleOf(exports[2].address);
    char path[4096] = "";
    if (library == nullptr || GetModuleFileNameA(library, path, sizeof path) == 0) {
        std::printf("library: not found\n");
        return 1;
    }
    std::printf("library: %s\nexported functions:\n", path);
    int elsewhere = 0;
    for (const Export& e : exports) {
        const bool inLibrary = moduleOf(e.address) == library;
        elsewhere += inLibrary ? 0 : 1;
        std::printf("  %-30s %p%s\n", e.name, e.address, inLibrary ? "" : "  (not in the library)");
    }
    return elsewhere == 0 ? 0 : 1;
}

}  // namespace tool
