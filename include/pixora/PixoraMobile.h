// PixoraMobile: the screen decoder of the viewer. A viewer creates one IDecoder
// per remote screen with Pixora_Create, hands it every screen message and lets it
// paint into the viewer's window.
//
// Every record here has the exact little-endian layout of the 32-bit library.
// In 64-bit builds a pointer field widens to 8 bytes in place, over bytes the
// 32-bit layout leaves unread or zero; every other offset stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

#ifdef _WIN32
// PixoraMobile.def names the exports: plain names, the C calling convention.
#define PIXORA_API extern "C"
#else
#define PIXORA_API extern "C" __attribute__((visibility("default")))
#endif

// Codes of the failures that decoding raises (structured exceptions on Windows).
enum : std::uint32_t {
    PIXORA_E_READ_FAILED = 0x8007006D,    // a read from the payload stream failed
    PIXORA_E_INVALID_DATA = 0x8007007B,   // message data breaks its format
    PIXORA_E_INFLATE_FAILED = 0x80070068, // an inflate call failed
    PIXORA_E_NO_INFLATER = 0x80070077,    // no inflate object could be made
    PIXORA_E_INVALID_STATE = 0x8007139F,  // the screen decoder lacks an object the message
                                          // needs (after a failed SetOption); its body is unread
};

#ifndef _WIN32
// What a decoding failure throws on platforms without structured exceptions:
// the code and the address that raised it. Guards log it and let it pass.
struct StructuredException {
    std::uint32_t code;
    const void* address;
};
#endif

#pragma pack(push, 4)

// A pointer field that keeps the 32-bit offsets: 8 bytes wherever it stands.
template <class T>
union PointerSlot {
    T* pointer;
    std::uint8_t bytes[8];
};
static_assert(sizeof(PointerSlot<void>) == 8);

// The viewer's payload stream. The library calls only Read, slot 2 of its
// table (thiscall on 32-bit Windows): it must store exactly `length` bytes
// and return nonzero, or return 0 on failure.
struct IPayloadStream {
    virtual void ViewerSlot0() {}
    virtual void ViewerSlot1() {}
    virtual std::int32_t Read(void* buffer, std::int32_t length) = 0;

protected:
    ~IPayloadStream() = default;
};

// Flags of DecoderOptions::flags: which field groups a record sets.
enum : std::uint32_t {
    OPT_DECODER = 0x1,
    OPT_VIEW_BPP = 0x2,
    OPT_JPEG_QUALITY = 0x4,
    OPT_CACHE = 0x8,
    OPT_STRETCH = 0x20,
    OPT_STREAM = 0x40,
    OPT_TILE_DECODER = 0x400,
    OPT_CACHE_ALT = 0x1000,
};

struct ServerRatio {
    std::int32_t numerator;
    std::int32_t denominator;
    std::int32_t spare[2];
};

struct DecoderOptions {
    std::uint32_t reserved0;
    std::uint32_t flags;
    std::int32_t encoding;
    std::int32_t viewBpp;
    std::int32_t hostBpp;
    std::uint32_t reserved20;
    std::int32_t jpegQualityB;
    std::int32_t jpegQualityA;
    std::uint32_t reserved32;
    std::int32_t cacheCount;
    std::uint32_t reserved40;
    ServerRatio serverRatio;
    std::uint32_t reserved60[2];
    PointerSlot<IPayloadStream> stream;
    std::uint32_t reserved76[4];
    std::int32_t deskRotate;
    std::uint32_t reserved96;
    RECT screenRect;
    std::uint32_t reserved116;
};
static_assert(sizeof(DecoderOptions) == 120);
static_assert(offsetof(DecoderOptions, flags) == 4);
static_assert(offsetof(DecoderOptions, encoding) == 8);
static_assert(offsetof(DecoderOptions, viewBpp) == 12);
static_assert(offsetof(DecoderOptions, hostBpp) == 16);
static_assert(offsetof(DecoderOptions, jpegQualityB) == 24);
static_assert(offsetof(DecoderOptions, jpegQualityA) == 28);
static_assert(offsetof(DecoderOptions, cacheCount) == 36);
static_assert(offsetof(DecoderOptions, serverRatio) == 44);
static_assert(offsetof(DecoderOptions, stream) == 68);
static_assert(offsetof(DecoderOptions, deskRotate) == 92);
static_assert(offsetof(DecoderOptions, screenRect) == 100);

// The first 4 bytes of every message record.
struct MessageHeader {
    std::uint8_t type;
    std::uint8_t param;
    std::uint16_t count;
};
static_assert(sizeof(MessageHeader) == 4);

// One type per message kind, so that the viewer picks the Decode overload.
struct ControlMessage : MessageHeader {};
struct TileCacheMessage : MessageHeader {};
struct CopyRectMessage : MessageHeader {};
struct UpdateMessage : MessageHeader {};
struct CursorShapeMessage : MessageHeader {};
static_assert(sizeof(UpdateMessage) == 4);

// Control message types.
enum : std::uint8_t {
    MSG_PALETTE = 11,
    MSG_CLIP = 12,
    MSG_SYNC = 15,
    MSG_ENABLE3D = 20,
    MSG_ROTATE = 21,
};

// A rectangle in the payload: right and bottom exclusive.
struct RectHeader {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};
static_assert(sizeof(RectHeader) == 8);

// Tile-cache message sub-types (the header's parameter); any other asks for
// the cache dump file.
enum : std::uint8_t {
    CACHE_HIT = 'H',  // draw slot crc at the area and mark it dirty
    CACHE_ADD = 'A',  // copy the canvas area into slot crc
};

// One record of a tile-cache message in the payload: an area of the canvas
// (before rotation and stretch) within one tile, and the slot it goes with.
struct TileRecord {
    std::uint32_t crc;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t w;
    std::uint16_t h;
};
static_assert(sizeof(TileRecord) == 12);
static_assert(offsetof(TileRecord, x) == 4);
static_assert(offsetof(TileRecord, y) == 6);
static_assert(offsetof(TileRecord, w) == 8);
static_assert(offsetof(TileRecord, h) == 10);

struct CanvasInformation {
    HDC dc;
    BITMAPINFOHEADER header;
};
static_assert(offsetof(CanvasInformation, header) == sizeof(void*));
static_assert(sizeof(CanvasInformation) == sizeof(void*) + 40);

// What the canvas-create callback receives for phase 1; valid during the call only.
struct CanvasInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
    std::int32_t rotate;
    PointerSlot<void> bits;
    std::uint8_t reserved[28];
};
static_assert(sizeof(CanvasInfo) == 1104);
static_assert(offsetof(CanvasInfo, colors) == 40);
static_assert(offsetof(CanvasInfo, rotate) == 1064);
static_assert(offsetof(CanvasInfo, bits) == 1068);

// Phase 0 with null before a surface is built, phase 1 with its record after.
using CanvasCreateCallback = void (*)(std::int32_t phase, const CanvasInfo* info);

struct DecodeStatistics {
    std::int32_t bytes;
    std::int32_t rectangles;
};
static_assert(sizeof(DecodeStatistics) == 8);

enum : std::int32_t {
    DEBUG_NOP = 2,
    DEBUG_CRASH_TEST = 3,
    DEBUG_SET_STATISTICS = 4,
};

struct DebugRequest {
    std::int32_t command;
    std::uint32_t reserved[2];
    PointerSlot<DecodeStatistics> statistics;
};
static_assert(offsetof(DebugRequest, statistics) == 12);

#pragma pack(pop)

// One screen decoder. The slot order of these operations is the interface, on
// every compiler: 0 GetCanvasInformation, 1 GetOption, 2 SetOption,
// 3 ReservedBeforeDecode, 4 to 8 Decode of a control, tile-cache,
// copy-rectangle, update and cursor-shape message, 9 ReservedAfterDecode and
// 10 to 24 as numbered below. On 32-bit Windows every slot is thiscall
// (the object in ECX, the arguments on the stack, popped by the callee).
//
// Windows viewers built with MSVC (_MSC_VER): MSVC puts all virtual overloads
// of one name together at the slot of the first one declared, in reverse
// order of their declaration. So the five Decode overloads are declared here
// from slot 8 down to slot 4, and MSVC lays them out from 4 up to 8. Slots 0
// and 1 return their record the MSVC way: the record's address is the first
// stack argument and comes back in EAX.
//
// Windows viewers built with GNU compilers (mingw-w64 g++): g++ would pass the
// record's address of slots 0 and 1 in ECX and the object on the stack, which
// the DLL's table does not expect. Those two slots therefore take the address
// explicitly and return it; GetCanvasInformation() and GetOption() read as on
// every other compiler through the inline wrappers below.
struct IDecoder {
#if defined(_WIN32) && !defined(_MSC_VER)
    virtual CanvasInformation* GetCanvasInformation(CanvasInformation* result) = 0;  // 0
    virtual DecoderOptions* GetOption(DecoderOptions* result) = 0;                   // 1
#else
    virtual CanvasInformation GetCanvasInformation() = 0;                    // 0
    virtual DecoderOptions GetOption() = 0;                                  // 1
#endif
    virtual std::int32_t SetOption(const DecoderOptions* options) = 0;       // 2
    virtual void ReservedBeforeDecode(std::uint32_t value) = 0;              // 3
#ifdef _MSC_VER
    virtual std::int32_t Decode(const CursorShapeMessage* message, std::uint32_t value) = 0;  // 8
    virtual void Decode(const UpdateMessage* message) = 0;                   // 7
    virtual void Decode(const CopyRectMessage* message) = 0;                 // 6
    virtual void Decode(const TileCacheMessage* message) = 0;                // 5
    virtual std::int32_t Decode(const ControlMessage* message) = 0;          // 4
#else
    virtual std::int32_t Decode(const ControlMessage* message) = 0;          // 4
    virtual void Decode(const TileCacheMessage* message) = 0;                // 5
    virtual void Decode(const CopyRectMessage* message) = 0;                 // 6
    virtual void Decode(const UpdateMessage* message) = 0;                   // 7
    virtual std::int32_t Decode(const CursorShapeMessage* message, std::uint32_t value) = 0;  // 8
#endif
    virtual void ReservedAfterDecode(std::uint32_t value) = 0;               // 9
    virtual void Invalidate(const RECT* rect) = 0;                           // 10
    virtual void CopyFromDC(HDC source, RECT destination) = 0;               // 11
    virtual void SetOrigin(std::int32_t x, std::int32_t y) = 0;              // 12
    virtual void Paint() = 0;                                                // 13
    virtual std::int32_t SetStretchRatio(std::int32_t xNum, std::int32_t xDen, std::int32_t yNum,
                                         std::int32_t yDen) = 0;             // 14
    virtual std::int32_t GetStretchRatio(std::int32_t* x, std::int32_t* y) = 0;  // 15
    virtual std::int32_t PaintTo(HDC target, const RECT* destination, const RECT* source) = 0;  // 16
    virtual std::int32_t SetViewport(std::uint32_t value) = 0;               // 17
    virtual std::int32_t GetStreamStateSize() = 0;                           // 18
    virtual std::int32_t SaveStreamState(void* buffer) = 0;                  // 19
    virtual std::int32_t LoadStreamState(const void* buffer) = 0;            // 20
    virtual std::int32_t GetCacheState(void* buffer, std::int32_t size) = 0; // 21
    virtual std::int32_t GetCursorState(void* buffer, std::int32_t size) = 0;  // 22
    virtual std::int32_t SetCacheState(const void* buffer, std::int32_t size) = 0;  // 23
    virtual std::int32_t SetCursorState(const void* buffer, std::int32_t size,
                                        HINSTANCE instance) = 0;             // 24

#if defined(_WIN32) && !defined(_MSC_VER)
    CanvasInformation GetCanvasInformation() {
        CanvasInformation information;
        GetCanvasInformation(&information);
        return information;
    }
    DecoderOptions GetOption() {
        DecoderOptions options;
        GetOption(&options);
        return options;
    }
#endif

protected:
    ~IDecoder() = default;
};

PIXORA_API IDecoder* Pixora_Create(const DecoderOptions* options, HWND window);
PIXORA_API std::int32_t Pixora_Delete(IDecoder* decoder);
PIXORA_API std::uint32_t Pixora_GetVersion();
PIXORA_API std::int32_t Pixora_SetDebug(const DebugRequest* request);
PIXORA_API std::int32_t Pixora_SetSeamless();
PIXORA_API std::int32_t Pixora_SetInitRotate(std::int32_t rotation);
PIXORA_API CanvasCreateCallback Pixora_SetCanvasCreateCallbak(CanvasCreateCallback callback);
