// The table of operations behind the IDecoder a Windows viewer holds, laid
// out slot by slot as an MSVC-built viewer calls it, whatever layout g++
// would give a class: thiscall entry points (the face in ECX, the arguments
// on the stack, popped here) that forward to the face's screen decoder.
#include "DecorderThread.h"

#define PX_THISCALL __attribute__((thiscall))

namespace {

DecoderImpl& screen(ViewerFace* face) { return *face->owner; }

// Slots 0 and 1: the caller passes the record's address first and gets it
// back in EAX.
PX_THISCALL CanvasInformation* getCanvasInformation(ViewerFace* face, CanvasInformation* result) {
    *result = screen(face).GetCanvasInformation();
    return result;
}
PX_THISCALL DecoderOptions* getOption(ViewerFace* face, DecoderOptions* result) {
    *result = screen(face).GetOption();
    return result;
}
PX_THISCALL std::int32_t setOption(ViewerFace* face, const DecoderOptions* options) {
    return screen(face).SetOption(options);
}
PX_THISCALL void reservedBeforeDecode(ViewerFace* face, std::uint32_t value) {
    screen(face).ReservedBeforeDecode(value);
}
PX_THISCALL std::int32_t decodeControl(ViewerFace* face, const ControlMessage* message) {
    return screen(face).Decode(message);
}
PX_THISCALL void decodeTileCache(ViewerFace* face, const TileCacheMessage* message) {
    screen(face).Decode(message);
}
PX_THISCALL void decodeCopyRect(ViewerFace* face, const CopyRectMessage* message) {
    screen(face).Decode(message);
}
PX_THISCALL void decodeUpdate(ViewerFace* face, const UpdateMessage* message) {
    screen(face).Decode(message);
}
PX_THISCALL std::int32_t decodeCursorShape(ViewerFace* face, const CursorShapeMessage* message,
                                           std::uint32_t value) {
    return screen(face).Decode(message, value);
}
PX_THISCALL void reservedAfterDecode(ViewerFace* face, std::uint32_t value) {
    screen(face).ReservedAfterDecode(value);
}
PX_THISCALL void invalidate(ViewerFace* face, const RECT* rect) { screen(face).Invalidate(rect); }
PX_THISCALL void copyFromDC(ViewerFace* face, HDC source, RECT destination) {
    screen(face).CopyFromDC(source, destination);
}
PX_THISCALL void setOrigin(ViewerFace* face, std::int32_t x, std::int32_t y) {
    screen(face).SetOrigin(x, y);
}
PX_THISCALL void paint(ViewerFace* face) { screen(face).Paint(); }
PX_THISCALL std::int32_t setStretchRatio(ViewerFace* face, std::int32_t xNum, std::int32_t xDen,
                                         std::int32_t yNum, std::int32_t yDen) {
    return screen(face).SetStretchRatio(xNum, xDen, yNum, yDen);
}
PX_THISCALL std::int32_t getStretchRatio(ViewerFace* face, std::int32_t* x, std::int32_t* y) {
    return screen(face).GetStretchRatio(x, y);
}
PX_THISCALL std::int32_t paintTo(ViewerFace* face, HDC target, const RECT* destination,
                                 const RECT* source) {
    return screen(face).PaintTo(target, destination, source);
}
PX_THISCALL std::int32_t setViewport(ViewerFace* face, std::uint32_t value) {
    return screen(face).SetViewport(value);
}
PX_THISCALL std::int32_t getStreamStateSize(ViewerFace* face) {
    return screen(face).GetStreamStateSize();
}
PX_THISCALL std::int32_t saveStreamState(ViewerFace* face, void* buffer) {
    return screen(face).SaveStreamState(buffer);
}
PX_THISCALL std::int32_t loadStreamState(ViewerFace* face, const void* buffer) {
    return screen(face).LoadStreamState(buffer);
}
PX_THISCALL std::int32_t getCacheState(ViewerFace* face, void* buffer, std::int32_t size) {
    return screen(face).GetCacheState(buffer, size);
}
PX_THISCALL std::int32_t getCursorState(ViewerFace* face, void* buffer, std::int32_t size) {
    return screen(face).GetCursorState(buffer, size);
}
PX_THISCALL std::int32_t setCacheState(ViewerFace* face, const void* buffer, std::int32_t size) {
    return screen(face).SetCacheState(buffer, size);
}
PX_THISCALL std::int32_t setCursorState(ViewerFace* face, const void* buffer, std::int32_t size,
                                        HINSTANCE instance) {
    return screen(face).SetCursorState(buffer, size, instance);
}

// Slot 25, MSVC's scalar deleting destructor: destroys the screen decoder and,
// with bit 0 of flags, frees it. Without bit 0 (MSVC's form for an object
// whose storage its caller owns) the memory stays allocated, and no call of
// the library frees it later.
PX_THISCALL void* destroy(ViewerFace* face, std::uint32_t flags) {
    DecoderImpl* decoder = face->owner;
    if ((flags & 1) != 0) {
        delete decoder;
    } else {
        decoder->~DecoderImpl();
    }
    return face;
}

using Slot = ViewerFace::Slot;

}  // namespace

IDecoder* DecoderImpl::asInterface() { return reinterpret_cast<IDecoder*>(&m_face); }

DecoderImpl* DecoderImpl::fromInterface(IDecoder* decoder) {
    return decoder == nullptr ? nullptr : reinterpret_cast<ViewerFace*>(decoder)->owner;
}

// Addresses only: the table is data of the image, there before any call.
const ViewerFace::Slot kViewerTable[26] = {
    reinterpret_cast<Slot>(getCanvasInformation),  // 0
    reinterpret_cast<Slot>(getOption),             // 1
    reinterpret_cast<Slot>(setOption),             // 2
    reinterpret_cast<Slot>(reservedBeforeDecode),  // 3
    reinterpret_cast<Slot>(decodeControl),         // 4
    reinterpret_cast<Slot>(decodeTileCache),       // 5
    reinterpret_cast<Slot>(decodeCopyRect),        // 6
    reinterpret_cast<Slot>(decodeUpdate),          // 7
    reinterpret_cast<Slot>(decodeCursorShape),     // 8
    reinterpret_cast<Slot>(reservedAfterDecode),   // 9
    reinterpret_cast<Slot>(invalidate),            // 10
    reinterpret_cast<Slot>(copyFromDC),            // 11
    reinterpret_cast<Slot>(setOrigin),             // 12
    reinterpret_cast<Slot>(paint),                 // 13
    reinterpret_cast<Slot>(setStretchRatio),       // 14
    reinterpret_cast<Slot>(getStretchRatio),       // 15
    reinterpret_cast<Slot>(paintTo),               // 16
    reinterpret_cast<Slot>(setViewport),           // 17
    reinterpret_cast<Slot>(getStreamStateSize),    // 18
    reinterpret_cast<Slot>(saveStreamState),       // 19
    reinterpret_cast<Slot>(loadStreamState),       // 20
    reinterpret_cast<Slot>(getCacheState),         // 21
    reinterpret_cast<Slot>(getCursorState),        // 22
    reinterpret_cast<Slot>(setCacheState),         // 23
    reinterpret_cast<Slot>(setCursorState),        // 24
    reinterpret_cast<Slot>(destroy),               // 25
};
