// Per-OS file: dumps through the debug-help library's dump writer, found by name.
#include <cstdint>
#include <cwchar>

#include "dll_loader.h"
#include "logger.h"
#include "zMiniDump.h"

namespace ns17::win32 {
namespace {

using DumpWriter = BOOL(WINAPI*)(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                                 PMINIDUMP_EXCEPTION_INFORMATION exception,
                                 PMINIDUMP_USER_STREAM_INFORMATION streams,
                                 PMINIDUMP_CALLBACK_INFORMATION callback);

constexpr ULONG kReferencedByMemory = 0x10;
constexpr ULONG kWriteModule = 0x1;
constexpr ULONG kWriteDataSegments = 0x2;

// What goes into the dump: only modules that memory refers to, and the
// library's own module always (Wine's dump writer marks no module as referred
// to, and a dump without the module of its frames names no function); with a
// module name, only that module's data segments.
BOOL CALLBACK dumpCallback(PVOID parameter, PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
    if (input == nullptr || output == nullptr) {
        return FALSE;
    }
    if (input->CallbackType != ModuleCallback) {
        return input->CallbackType >= 1 && input->CallbackType <= 4 ? TRUE : FALSE;
    }
    if (parameter == nullptr) {
        const bool ours = input->Module.BaseOfImage == reinterpret_cast<std::uintptr_t>(ns17ex::_module);
        if ((output->ModuleWriteFlags & kReferencedByMemory) == 0 && !ours) {
            output->ModuleWriteFlags &= ~kWriteModule;
        }
        return TRUE;
    }
    const wchar_t* path = input->Module.FullPath;
    if ((output->ModuleWriteFlags & kWriteDataSegments) != 0 && path != nullptr) {
        const wchar_t* name = std::wcsrchr(path, L'\\');
        name = name != nullptr ? name + 1 : path;
        if (_wcsicmp(name, static_cast<const wchar_t*>(parameter)) != 0) {
            output->ModuleWriteFlags &= ~kWriteDataSegments;
        }
    }
    return TRUE;
}

}  // namespace

void zMiniDump::writeMiniDump(EXCEPTION_POINTERS* exception, const char* path, const wchar_t* roi,
                              DWORD threadId, bool) {
    auto writer = reinterpret_cast<DumpWriter>(findFunction("dbghelp", "MiniDumpWriteDump"));
    if (writer == nullptr) {
        return;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const auto type = static_cast<MINIDUMP_TYPE>(roi != nullptr ? 0x1A21 : 0x50);
    MINIDUMP_CALLBACK_INFORMATION callback{&dumpCallback, const_cast<wchar_t*>(roi)};
    MINIDUMP_EXCEPTION_INFORMATION information{threadId, exception, FALSE};
    if (!writer(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                exception != nullptr ? &information : nullptr, nullptr, &callback)) {
        PX_LOG_SYSCALL_FAILED("create dump");
    }
    CloseHandle(file);
}

}  // namespace ns17::win32
