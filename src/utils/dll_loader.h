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

// "function@module", or one name for both; with the caller's location for the
// "No func: %s" warning.
struct FunctionSpec {
    FunctionSpec(const char* spec, const char* callerFile = __builtin_FILE(),
                 int callerLine = __builtin_LINE())
        : text(spec), file(callerFile), line(callerLine) {}
    const char* text;
    const char* file;
    int line;
};

// findFunction for a specification; logs "No func: %s" when it is not there.
void* findSpecifiedFunction(const FunctionSpec& spec);

// Calls the function the specification names, or gives defaultResult.
template <class Result, class... Args>
Result callByName(FunctionSpec spec, Result defaultResult, Args... args) {
    using Function = Result(WINAPI*)(Args...);
    void* function = findSpecifiedFunction(spec);
    if (function == nullptr) {
        return defaultResult;
    }
    return reinterpret_cast<Function>(function)(args...);
}

}  // namespace ns17
