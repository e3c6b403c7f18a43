// A viewer at its smallest: no run time, its own entry point (probeMain),
// Win32 and the exports only. In the MSVC ABI it is built with /Gz (stdcall
// by default) and linked against PixoraMobile.lib, so that only the header's
// __cdecl makes its calls match the DLL and its link find "_Pixora_GetVersion"
// rather than "_Pixora_GetVersion@0"; the package check builds it with
// mingw-w64 too. It calls the exports that need no window through the
// pointer types the header declares, prints the version, and exits with the
// number of results that were off.
#include "pixora/PixoraMobile.h"

namespace {

void write(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(lstrlenA(text)), &written, nullptr);
}

void writeNumber(uint32_t value) {
    char digits[11];
    char* first = digits + sizeof digits - 1;
    *first = '\0';
    do {
        *--first = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write(first);
}

void PIXORA_CDECL onCanvas(int32_t, const CanvasInfo*) {}

template <class Function>
Function through(Function function) {
    // Opaque to the optimiser: the call goes through the pointer.
    Function volatile pointer = function;
    return pointer;
}

}  // namespace

extern "C" void __cdecl probeMain() {
    const uint32_t version = through(&Pixora_GetVersion)();
    write("version ");
    for (int shift = 24; shift >= 0; shift -= 8) {
        writeNumber((version >> shift) & 0xFF);
        write(shift != 0 ? "." : "\n");
    }

    UINT off = 0;
    off += through(&Pixora_SetInitRotate)(3) != 3;
    off += through(&Pixora_SetInitRotate)(0) != 0;
    off += through(&Pixora_SetCanvasCreateCallbak)(&onCanvas) != &onCanvas;
    off += through(&Pixora_SetCanvasCreateCallbak)(nullptr) != nullptr;
    off += through(&Pixora_SetSeamless)() != 1;
    off += through(&Pixora_SetDebug)(nullptr) != 0;
    off += through(&Pixora_Delete)(nullptr) != 0;
    // Pixora_Create needs a window and a stream: linked, not called.
    off += through(&Pixora_Create) == nullptr;
    ExitProcess(off);
}
