// Module handles of the Win32 subset over the dynamic loader.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "memory_failure.h"
#include "win32_kernel.h"

namespace {

HMODULE handleAt(ElfW(Addr) address) { return reinterpret_cast<HMODULE>(address); }

// Where the loader mapped the first segment: what dladdr reports as the base.
ElfW(Addr) firstSegmentAddress(const dl_phdr_info& info) {
    // Starts at the highest address, so the first loadable segment lowers it.
    ElfW(Addr) lowest = ~ElfW(Addr){0};
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type == PT_LOAD && header.p_vaddr < lowest) {
            lowest = header.p_vaddr;
        }
    }
    const ElfW(Addr) page = static_cast<ElfW(Addr)>(getpagesize());
    // Segments are mapped in whole pages, so the start is rounded down before the load offset is
    // added: a lowest address of 0x1234 with 4096-byte pages gives the offset plus 0x1000.
    return info.dlpi_addr + (lowest & ~(page - 1));
}

// Accepts the full path, or the file name up to a dot: "libm" matches "/lib/libm.so.6" but not
// "/lib/libmvec.so.1". Case counts.
bool nameMatches(const char* path, const char* name) {
    if (std::strcmp(path, name) == 0) {
        return true;
    }
    const char* slash = std::strrchr(path, '/');
    const char* file = slash != nullptr ? slash + 1 : path;
    size_t length = std::strlen(name);
    // file[length] is read only after length characters have matched, so it lies within the string
    // or on its terminator.
    return std::strncmp(file, name, length) == 0 && (file[length] == '\0' || file[length] == '.');
}

struct NameSearch {
    const char* name;
    HMODULE found;
};

// Returning 1 stops dl_iterate_phdr, so the first match in the loader's order wins.
int findByName(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<NameSearch*>(data);
    // The first entry is the executable, whatever its name field says.
    bool match = search->name == nullptr ? true
                                         : info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' &&
                                               nameMatches(info->dlpi_name, search->name);
    if (match) {
        search->found = handleAt(firstSegmentAddress(*info));
        return 1;
    }
    return 0;
}

// The dlopen handle of a loaded module, with a reference the caller must drop.
void* referenceOf(HMODULE module) {
    // The executable is opened by null, as its handle cannot rely on the name the loader has for
    // it.
    if (module == nullptr || module == GetModuleHandleA(nullptr)) {
        return dlopen(nullptr, RTLD_LAZY);
    }
    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr) {
        return nullptr;
    }
    // RTLD_NOLOAD only adds a reference to a module already loaded; it does not bring one in.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

extern "C" {

HMODULE GetModuleHandleA(LPCSTR name) {
    NameSearch search{name, nullptr};
    dl_iterate_phdr(&findByName, &search);
    if (search.found == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return search.found;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    return pxgdi::orOutOfMemory<HMODULE>(nullptr, [&]() -> HMODULE {
        if (name == nullptr) {
            return GetModuleHandleA(nullptr);
        }
        // MB_LEN_MAX bytes for each wide character leave room for the whole converted name. The
        // returned length then trims the string.
        std::string narrow(std::wcslen(name) * MB_LEN_MAX, '\0');
        size_t length = std::wcstombs(narrow.data(), name, narrow.size());
        // A character the current C locale cannot express fails the conversion and is reported as
        // a module not found.
        if (length == static_cast<size_t>(-1)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        narrow.resize(length);
        return GetModuleHandleA(narrow.c_str());
    });
}

HMODULE LoadLibraryA(LPCSTR name) {
    void* loaded = name != nullptr ? dlopen(name, RTLD_NOW) : nullptr;
    link_map* map = nullptr;
    Dl_info info{};
    // l_ld points into the module's own memory, so dladdr can find the base from it. That base,
    // not the dlopen handle, is the module handle used throughout.
    if (loaded == nullptr || dlinfo(loaded, RTLD_DI_LINKMAP, &map) != 0 ||
        dladdr(map->l_ld, &info) == 0) {
        if (loaded != nullptr) {
            dlclose(loaded);
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The reference stays until FreeLibrary, as on Windows.
    return static_cast<HMODULE>(info.dli_fbase);
}

BOOL FreeLibrary(HMODULE module) {
    void* reference = module != nullptr ? referenceOf(module) : nullptr;
    if (reference == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Two releases: one for the reference referenceOf just took, one for the reference
    // LoadLibraryA left in place.
    dlclose(reference);
    dlclose(reference);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* reference = referenceOf(module);
    if (reference == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* found = dlsym(reference, name);
    // The address found stays valid only while another reference keeps the module loaded.
    dlclose(reference);
    if (found == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(found);
}

}  // extern "C"
