// Read with /Gz, which makes stdcall the convention of every function type
// that names none: the exports and the canvas callback must still have the C
// calling convention of the DLL, or the viewer's calls leave the stack off by
// the argument bytes and its links look for "_Pixora_GetVersion@0".
#include "pixora/PixoraMobile.h"

template <class A, class B>
struct SameType {
    static const bool value = false;
};
template <class A>
struct SameType<A, A> {
    static const bool value = true;
};

static_assert(!SameType<void (*)(), void(__cdecl*)()>::value, "read with /Gz");

static_assert(SameType<decltype(&Pixora_Create),
                       IDecoder*(__cdecl*)(const DecoderOptions*, HWND)>::value,
              "Pixora_Create is __cdecl");
static_assert(SameType<decltype(&Pixora_Delete), int32_t(__cdecl*)(IDecoder*)>::value,
              "Pixora_Delete is __cdecl");
static_assert(SameType<decltype(&Pixora_GetVersion), uint32_t(__cdecl*)()>::value,
              "Pixora_GetVersion is __cdecl");
static_assert(SameType<decltype(&Pixora_SetDebug), int32_t(__cdecl*)(const DebugRequest*)>::value,
              "Pixora_SetDebug is __cdecl");
static_assert(SameType<decltype(&Pixora_SetSeamless), int32_t(__cdecl*)()>::value,
              "Pixora_SetSeamless is __cdecl");
static_assert(SameType<decltype(&Pixora_SetInitRotate), int32_t(__cdecl*)(int32_t)>::value,
              "Pixora_SetInitRotate is __cdecl");
static_assert(SameType<decltype(&Pixora_SetCanvasCreateCallbak),
                       CanvasCreateCallback(__cdecl*)(CanvasCreateCallback)>::value,
              "Pixora_SetCanvasCreateCallbak is __cdecl");
static_assert(SameType<CanvasCreateCallback, void(__cdecl*)(int32_t, const CanvasInfo*)>::value,
              "CanvasCreateCallback is __cdecl");
