// Code addresses as text: symbol names with source lines, and walks of the
// call stack of an exception's context.
#pragma once

#include <string>

#include "win32.h"

namespace ns17::win32 {

// The process-wide symbol handler, held while the scope lives. Every symbol
// lookup and stack walk runs inside one; scopes serialise all use of the
// handler between threads and may nest on one thread.
class SymbolHandlerScope {
public:
    SymbolHandlerScope();
    ~SymbolHandlerScope();
    SymbolHandlerScope(const SymbolHandlerScope&) = delete;
    SymbolHandlerScope& operator=(const SymbolHandlerScope&) = delete;
};

// The plain (demangled) name of the symbol that holds address, or "???",
// then " at %s:%d" when there is line information.
std::string symbolText(const void* address);

// symbolText's form for what a lookup found: name (null for "???") and, when
// file is not null, " at %s:%d".
std::string symbolTextOf(const char* name, const char* file, int line);

// Logs "    => %p:%-30s at %s:%d" for up to maxFrames frames of the stack of
// the exception's context after skipping `skip`; false without a walk (no
// pointers, or a stack overflow, whose stack is not walked).
bool logStackTrace(const EXCEPTION_POINTERS* exception, int maxFrames, int skip);

// Whether logStackTrace walks the exception's stack: both pointers given and
// no stack overflow.
bool hasWalkableStack(const EXCEPTION_POINTERS* exception);

// One line of a stack trace: "    => %p:%-30s at %s:%d"; without a source
// file, the module text of pc stands in for it with line 0.
void logStackFrame(const void* pc, const char* name, const char* file, int line);

}  // namespace ns17::win32
