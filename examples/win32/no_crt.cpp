// For building win32_viewer without a C run time, as this project's CI builds
// it in the MSVC ABI (clang-cl or clang --target=i686-pc-windows-msvc, lld-link
// /NODEFAULTLIB): the entry point and the two functions the compiler itself
// calls for copies and zero fills. A project that links the C run time (any
// MSVC or mingw-w64 project by default) leaves this file out.
#include <windows.h>

// The compiler turns structure copies and zero fills into calls of these; the
// string instructions keep it from turning the loops back into the calls.
extern "C" void* __cdecl memcpy(void* target, const void* source, size_t bytes) {
    void* to = target;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(bytes) : : "memory");
    return target;
}

extern "C" void* __cdecl memset(void* target, int value, size_t bytes) {
    void* to = target;
    __asm__ volatile("rep stosb" : "+D"(to), "+c"(bytes) : "a"(value) : "memory");
    return target;
}

// The process starts here (lld-link /ENTRY:viewerStart): no run time to set
// up, so straight to WinMain, and its result is the exit status.
extern "C" void __stdcall viewerStart() {
    ExitProcess(UINT(WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT)));
}
