// Per-OS file: symbols, lines and stack walks through the debug-help library.
// mingw writes DWARF: names of C++ functions come back mangled the Itanium way,
// which the debug-help library cannot undecorate; the C++ run time does it.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "format_text.h"
#include "logger.h"
#include "symbols.h"

namespace ns17::win32 {
namespace {

constexpr DWORD kStackOverflow = 0xC00000FD;
constexpr DWORD kMaxName = 2000;

std::recursive_mutex g_symbolLock;
int g_scopeDepth = 0;

struct SymbolRecord {
    SYMBOL_INFO info;
    char room[kMaxName];
};

// The undecorated name at address, or null.
const char* nameAt(DWORD64 address, char* buffer, size_t size) {
    SymbolRecord record{};
    record.info.SizeOfStruct = sizeof(SYMBOL_INFO);
    record.info.MaxNameLen = kMaxName;
    DWORD64 displacement = 0;
    if (!SymFromAddr(GetCurrentProcess(), address, &displacement, &record.info)) {
        return nullptr;
    }
    char undecorated[1024];
    if (UnDecorateSymbolName(record.info.Name, undecorated, sizeof(undecorated), UNDNAME_COMPLETE) != 0 &&
        undecorated[0] != '\0' && std::strcmp(undecorated, record.info.Name) != 0) {
        std::snprintf(buffer, size, "%s", undecorated);
        return buffer;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(record.info.Name, nullptr, nullptr, &status);
    std::snprintf(buffer, size, "%s", demangled != nullptr ? demangled : record.info.Name);
    std::free(demangled);
    return buffer;
}

const char* lineAt(DWORD64 address, IMAGEHLP_LINE64& line) {
    line = IMAGEHLP_LINE64{};
    line.SizeOfStruct = sizeof(line);
    DWORD displacement = 0;
    return SymGetLineFromAddr64(GetCurrentProcess(), address, &displacement, &line) ? line.FileName : nullptr;
}

DWORD64 signExtended(const void* address) {
    return static_cast<DWORD64>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address)));
}

}  // namespace

SymbolHandlerScope::SymbolHandlerScope() {
    g_symbolLock.lock();
    if (g_scopeDepth++ == 0) {
        if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE)) {
            PX_LOG_SYSCALL_FAILED("sym init");
        }
        SymSetOptions((SymGetOptions() & ~SYMOPT_UNDNAME) | SYMOPT_LOAD_LINES);
    }
}

SymbolHandlerScope::~SymbolHandlerScope() {
    if (--g_scopeDepth == 0) {
        SymCleanup(GetCurrentProcess());
    }
    g_symbolLock.unlock();
}

std::string symbolText(const void* address) {
    char name[1024];
    std::string text = nameAt(signExtended(address), name, sizeof(name)) != nullptr ? name : "???";
    IMAGEHLP_LINE64 line;
    if (const char* file = lineAt(signExtended(address), line)) {
        char suffix[260];
        formatText(suffix, sizeof(suffix), " at %s:%d", file, static_cast<int>(line.LineNumber));
        text += suffix;
    }
    return text;
}

bool logStackTrace(const EXCEPTION_POINTERS* exception, int maxFrames, int skip) {
    if (exception == nullptr || exception->ExceptionRecord == nullptr ||
        exception->ContextRecord == nullptr ||
        exception->ExceptionRecord->ExceptionCode == kStackOverflow) {
        return false;
    }
    // A private copy is walked; the caller's context stays as it is.
    CONTEXT context = *exception->ContextRecord;
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrStack.Mode = AddrModeFlat;
    for (int i = 0; i < maxFrames; ++i) {
        SetLastError(0);
        if (!StackWalk64(IMAGE_FILE_MACHINE_I386, GetCurrentProcess(), GetCurrentThread(), &frame, &context,
                         nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr) ||
            frame.AddrPC.Offset == 0) {
            break;
        }
        if (i < skip) {
            continue;
        }
        char name[1024];
        if (nameAt(frame.AddrPC.Offset, name, sizeof(name)) == nullptr) {
            name[0] = '\0';
        }
        IMAGEHLP_LINE64 line;
        const char* file = lineAt(frame.AddrPC.Offset, line);
        logStackFrame(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(frame.AddrPC.Offset)), name,
                      file, file != nullptr ? static_cast<int>(line.LineNumber) : 0);
    }
    return true;
}

}  // namespace ns17::win32
