#include "dll_loader.h"

#include <cstdlib>
#include <cstring>

#include "logger.h"
#include "path.h"

namespace ns17 {

void* findFunction(const char* moduleName, const char* functionName) {
    HMODULE module = GetModuleHandleA(moduleName);
    if (module == nullptr) {
        wchar_t wide[MAX_PATH];
        if (std::mbstowcs(wide, moduleName, MAX_PATH) >= MAX_PATH) {
            return nullptr;
        }
        module = loadModule(wide);
        if (module == nullptr) {
            return nullptr;
        }
    }
    return exportLookup(module, functionName);
}

HMODULE loadModule(const wchar_t* libraryName) {
    const SystemLoader& system = systemLoader();
    void* routine = exportLookup(GetModuleHandleW(system.module), system.routine);
    HMODULE module = routine != nullptr ? system.load(routine, libraryName) : nullptr;
    if (module == nullptr) {
        const ErrorText error = errorText(0);
        logPrintW(LOG_E, PX_INDENT, __FILE_NAME__, __LINE__, L"can not load %p.%s", routine, libraryName);
        PX_LOG_NOLOC(LOG_E, "    : %s", error.text);
    }
    return module;
}

void* findNamedFunction(const FunctionName& name) {
    char function[MAX_PATH];
    const char* at = std::strchr(name.text, '@');
    const size_t functionLength = at != nullptr ? static_cast<size_t>(at - name.text) : std::strlen(name.text);
    void* found = nullptr;
    if (functionLength < sizeof(function)) {
        std::memcpy(function, name.text, functionLength);
        function[functionLength] = '\0';
        found = findFunction(at != nullptr ? at + 1 : name.text, function);
    }
    if (found == nullptr) {
        logPrint(LOG_W, PX_INDENT, fileNameOf(name.file), name.line, "No func: %s", name.text);
    }
    return found;
}

}  // namespace ns17
