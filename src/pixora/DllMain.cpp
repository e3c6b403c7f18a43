// The loader's entry point of PixoraMobile.dll. Each reason runs only its own
// action; thread notifications are switched off at attach.
#include "process_attach.h"
#include "win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        return onProcessAttach(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        return onProcessDetach() ? TRUE : FALSE;
    default:
        return TRUE;
    }
}
