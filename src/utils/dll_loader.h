// Finding and calling system functions by name at run time, so that the library
// loads on systems that lack some of them.
#pragma once

#include "GetProcAddress_.h"
#include "win32.h"

namespace ns17 {

// A function of a module: the module already loaded, else loaded through
// loadModule. Null when either is missing. Nothing is cached.
void* findFunction(const char* moduleName, const char* functionName);

// The module of that name, loaded when necessary through the system's loader,
// which is itself found at run time; null with a line when it cannot be had.
HMODULE loadModule(const wchar_t* libraryName);

// The system's loader as this system names it: the routine, the module that
// exports it, and how a library name is handed to the routine once found.
struct SystemLoader {
    const char* routine;
    const wchar_t* module;
    HMODULE (*load)(void* routine, const wchar_t* libraryName);
};
const SystemLoader& systemLoader();

// "function@module", or one name for both; with the caller's location for the
// "No func: %s" warning.
struct FunctionName {
    FunctionName(const char* name, const char* callerFile = __builtin_FILE(),
                 int callerLine = __builtin_LINE())
        : text(name), file(callerFile), line(callerLine) {}
    const char* text;
    const char* file;
    int line;
};

// findFunction for such a name; logs "No func: %s" when it is not there.
void* findNamedFunction(const FunctionName& name);

// Calls the function so named, or gives defaultResult.
template <class Result, class... Args>
Result callByName(FunctionName name, Result defaultResult, Args... args) {
    using Function = Result(WINAPI*)(Args...);
    void* function = findNamedFunction(name);
    if (function == nullptr) {
        return defaultResult;
    }
    return reinterpret_cast<Function>(function)(args...);
}

}  // namespace ns17
