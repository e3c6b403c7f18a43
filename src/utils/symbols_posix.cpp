// Per-OS file: symbols and lines from the debug information through elfutils'
// libdw, stack walks from a context through libunwind.
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "logger.h"
#include "symbols.h"

namespace ns17::win32 {
namespace {

std::recursive_mutex g_symbolLock;
Dwfl* g_session = nullptr;
int g_scopeDepth = 0;

// The modules of this process as they are mapped now, with their debug
// information found by the usual rules (the files themselves, build ids,
// /usr/lib/debug).
Dwfl* openSession() {
    static char* debugInfoPath = nullptr;
    static const Dwfl_Callbacks callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                          nullptr, &debugInfoPath};
    Dwfl* session = dwfl_begin(&callbacks);
    if (session == nullptr) {
        return nullptr;
    }
    if (dwfl_linux_proc_report(session, getpid()) != 0 ||
        dwfl_report_end(session, nullptr, nullptr) != 0) {
        dwfl_end(session);
        return nullptr;
    }
    return session;
}

// The demangled name of the symbol at address, or null.
const char* nameAt(std::uintptr_t address, char* buffer, size_t size) {
    Dwfl_Module* module = g_session != nullptr ? dwfl_addrmodule(g_session, address) : nullptr;
    const char* name = module != nullptr ? dwfl_module_addrname(module, address) : nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::snprintf(buffer, size, "%s", demangled != nullptr && demangled[0] != '\0' ? demangled : name);
    std::free(demangled);
    return buffer;
}

// The source file and line of address, or null.
const char* lineAt(std::uintptr_t address, int& line) {
    Dwfl_Module* module = g_session != nullptr ? dwfl_addrmodule(g_session, address) : nullptr;
    Dwfl_Line* found = module != nullptr ? dwfl_module_getsrc(module, address) : nullptr;
    return found != nullptr ? dwfl_lineinfo(found, nullptr, &line, nullptr, nullptr, nullptr) : nullptr;
}

}  // namespace

SymbolHandlerScope::SymbolHandlerScope() {
    g_symbolLock.lock();
    if (g_scopeDepth++ == 0) {
        g_session = openSession();
        if (g_session == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            PX_LOG_SYSCALL_FAILED("sym init");
        }
    }
}

SymbolHandlerScope::~SymbolHandlerScope() {
    if (--g_scopeDepth == 0 && g_session != nullptr) {
        dwfl_end(g_session);
        g_session = nullptr;
    }
    g_symbolLock.unlock();
}

std::string symbolText(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    char name[1024];
    int line = 0;
    const char* file = lineAt(at, line);
    return symbolTextOf(nameAt(at, name, sizeof(name)), file, line);
}

bool logStackTrace(const EXCEPTION_POINTERS* exception, int maxFrames, int skip) {
    if (!hasWalkableStack(exception)) {
        return false;
    }
    // A private copy is walked; the caller's context stays as it is.
    CONTEXT context = *exception->ContextRecord;
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME) != 0) {
        return true;
    }
    for (int i = 0; i < maxFrames; ++i) {
        SetLastError(0);
        if (i > 0 && unw_step(&cursor) <= 0) {
            break;
        }
        unw_word_t pc = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &pc);
        if (pc == 0) {
            break;
        }
        if (i < skip) {
            continue;
        }
        // Above the first frame a program counter is a return address: its
        // call is the byte before.
        const std::uintptr_t lookup = i > 0 ? pc - 1 : pc;
        char name[1024];
        if (nameAt(lookup, name, sizeof(name)) == nullptr) {
            name[0] = '\0';
        }
        int line = 0;
        const char* file = lineAt(lookup, line);
        logStackFrame(reinterpret_cast<const void*>(pc), name, file, line);
    }
    return true;
}

}  // namespace ns17::win32
