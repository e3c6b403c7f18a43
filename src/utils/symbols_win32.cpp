// Per-OS file: symbols, lines and stack walks through the debug-help library.
// Our modules carry their names and lines in a PDB beside them. Code built by
// g++ (the C++ run time linked in, a viewer's own modules) has DWARF, which
// Windows' debug-help library does not read: its names come from the PDB's
// public symbols or the COFF symbol table of the module file, mangled the
// Itanium way, which the debug-help library cannot undecorate; the C++ run
// time does it.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "logger.h"
#include "symbols.h"

namespace ns17::win32 {
namespace {

constexpr DWORD kMaxName = 2000;

std::recursive_mutex g_symbolLock;
int g_scopeDepth = 0;

struct SymbolRecord {
    SYMBOL_INFO info;
    char room[kMaxName];
};

// Reads size bytes at offset of an open file; false when they are not all there.
bool readAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD size) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, &read, nullptr) &&
           read == size;
}

// The function of the module file's COFF symbol table that starts closest
// below address, or false.
bool coffNameAt(DWORD64 address, std::string& name) {
    HMODULE module = nullptr;
    char path[MAX_PATH + 1] = "";
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(address)), &module) ||
        GetModuleFileNameA(module, path, MAX_PATH) == 0) {
        return false;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::uint64_t rva = address - reinterpret_cast<std::uintptr_t>(module);
    IMAGE_DOS_HEADER dos{};
    IMAGE_FILE_HEADER header{};
    constexpr DWORD kMaxSymbols = 1u << 22;
    constexpr DWORD kMaxSections = 96;
    IMAGE_SECTION_HEADER sections[kMaxSections];
    bool found = false;
    if (readAt(file, 0, &dos, sizeof(dos)) && dos.e_magic == IMAGE_DOS_SIGNATURE && dos.e_lfanew > 0 &&
        readAt(file, static_cast<std::uint64_t>(dos.e_lfanew) + 4, &header, sizeof(header)) &&
        header.NumberOfSections <= kMaxSections && header.NumberOfSymbols <= kMaxSymbols &&
        header.PointerToSymbolTable != 0 &&
        readAt(file, static_cast<std::uint64_t>(dos.e_lfanew) + 4 + sizeof(header) + header.SizeOfOptionalHeader,
               sections, header.NumberOfSections * sizeof(IMAGE_SECTION_HEADER))) {
        std::vector<IMAGE_SYMBOL> symbols(header.NumberOfSymbols);
        DWORD stringsSize = 0;
        const std::uint64_t stringsAt =
            header.PointerToSymbolTable + std::uint64_t{header.NumberOfSymbols} * sizeof(IMAGE_SYMBOL);
        if (readAt(file, header.PointerToSymbolTable, symbols.data(), header.NumberOfSymbols * sizeof(IMAGE_SYMBOL)) &&
            readAt(file, stringsAt, &stringsSize, sizeof(stringsSize)) && stringsSize >= 4 && stringsSize < (64u << 20)) {
            std::vector<char> strings(stringsSize + 1, '\0');
            if (readAt(file, stringsAt, strings.data(), stringsSize)) {
                std::uint64_t best = 0;
                for (DWORD i = 0; i < header.NumberOfSymbols; i += 1 + symbols[i].NumberOfAuxSymbols) {
                    const IMAGE_SYMBOL& symbol = symbols[i];
                    if (symbol.SectionNumber <= 0 || symbol.SectionNumber > header.NumberOfSections ||
                        (symbol.Type & 0xF0) != 0x20) {
                        continue;
                    }
                    const std::uint64_t start = sections[symbol.SectionNumber - 1].VirtualAddress + std::uint64_t{symbol.Value};
                    if (start > rva || (found && start < best)) {
                        continue;
                    }
                    if (symbol.N.Name.Short == 0) {
                        if (symbol.N.Name.Long >= stringsSize) continue;
                        name = strings.data() + symbol.N.Name.Long;
                    } else {
                        name.assign(reinterpret_cast<const char*>(symbol.N.ShortName),
                                    strnlen(reinterpret_cast<const char*>(symbol.N.ShortName), 8));
                    }
                    best = start;
                    found = true;
                }
            }
        }
    }
    CloseHandle(file);
    return found;
}

// The undecorated name at address, or null.
const char* nameAt(DWORD64 address, char* buffer, size_t size) {
    SymbolRecord record{};
    record.info.SizeOfStruct = sizeof(SYMBOL_INFO);
    record.info.MaxNameLen = kMaxName;
    DWORD64 displacement = 0;
    std::string name;
    if (SymFromAddr(GetCurrentProcess(), address, &displacement, &record.info)) {
        name = record.info.Name;
    } else if (!coffNameAt(address, name)) {
        return nullptr;
    }
    // i386 symbol tables (a PDB's publics, the COFF table) put an underscore
    // before the C++ mangling.
    if (name.rfind("__Z", 0) == 0) {
        name.erase(0, 1);
    }
    char undecorated[1024];
    if (UnDecorateSymbolName(name.c_str(), undecorated, sizeof(undecorated), UNDNAME_COMPLETE) != 0 &&
        undecorated[0] != '\0' && name != undecorated) {
        std::snprintf(buffer, size, "%s", undecorated);
        return buffer;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::snprintf(buffer, size, "%s", demangled != nullptr ? demangled : name.c_str());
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
        // Before the modules are loaded: Wine's debug-help library reads a
        // module's lines only when the options ask for them as it loads it.
        SymSetOptions((SymGetOptions() & ~SYMOPT_UNDNAME) | SYMOPT_LOAD_LINES);
        if (!SymInitialize(GetCurrentProcess(), nullptr, TRUE)) {
            PX_LOG_SYSCALL_FAILED("sym init");
        }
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
    IMAGEHLP_LINE64 line;
    const char* file = lineAt(signExtended(address), line);
    return symbolTextOf(nameAt(signExtended(address), name, sizeof(name)), file,
                        file != nullptr ? static_cast<int>(line.LineNumber) : 0);
}

bool logStackTrace(const EXCEPTION_POINTERS* exception, int maxFrames, int skip) {
    if (!hasWalkableStack(exception)) {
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
        // Past the first frame the program counter is a return address; the
        // call before it is where the frame stands. A call that never returns
        // can end its function, and the address after it starts the next one.
        const DWORD64 place = i == 0 ? frame.AddrPC.Offset : frame.AddrPC.Offset - 1;
        char name[1024];
        if (nameAt(place, name, sizeof(name)) == nullptr) {
            name[0] = '\0';
        }
        IMAGEHLP_LINE64 line;
        const char* file = lineAt(place, line);
        logStackFrame(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(frame.AddrPC.Offset)), name,
                      file, file != nullptr ? static_cast<int>(line.LineNumber) : 0);
    }
    return true;
}

}  // namespace ns17::win32
