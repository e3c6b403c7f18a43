// Kernel services of the Win32 subset: time, ids, last error, modules, files,
// debugger output, console attribute, message boxes, system error texts.
#pragma once

#include <ucontext.h>

#include <cstring>

#include "win32_types.h"

// The processor context of a thread is the machine's ucontext.
using CONTEXT = ucontext_t;
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
// The caller's own context: a macro, so that it is taken in the calling frame.
// getcontext stores the callee-saved and argument registers, the stack and
// instruction pointers and the floating-point state; what it leaves out (RAX,
// R10, R11, the flags, the segments, the fault fields) reads as zero, not as
// whatever the stack held before.
#define RtlCaptureContext(context) \
    (std::memset((context), 0, sizeof(CONTEXT)), static_cast<void>(getcontext(context)))

extern "C" {

DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);
void Sleep(DWORD milliseconds);

HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

DWORD GetLastError();
void SetLastError(DWORD code);

// A module handle is the address where the module's first segment is mapped.
// Null module: the host executable; otherwise the shared object whose base it is.
// Its file name is a full path, as on Windows: a module loaded by a relative
// name is taken against the directory that was current when it was loaded.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module);
// A loaded module by name: its full path, its file name, or the file name up to
// a ".", so that "libc" finds "libc.so.6" as "kernel32" finds "kernel32.dll".
// Null: the host executable.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

HANDLE GetStdHandle(DWORD which);
BOOL SetConsoleTextAttribute(HANDLE console, WORD attribute);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);
void* LocalFree(void* memory);

// Only the current process; reads stop at the first byte that cannot be read,
// without a fault.
BOOL ReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* read);

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
BOOL DeleteFileA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, void* security);

}  // extern "C"
