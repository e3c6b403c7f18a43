// PixoraMobile: the screen decoder of the viewer. A viewer creates one IDecoder
// per remote screen with Pixora_Create, hands it every screen message (the body
// comes from the viewer's IPayloadStream) and lets it paint into the viewer's
// window. docs/viewer-guide.md lays out every message byte by byte.
//
// Every record here has the exact little-endian layout of the 32-bit library.
// In 64-bit builds a pointer field widens to 8 bytes in place, over bytes the
// 32-bit layout leaves unread or zero; every other offset stays. Rectangles are
// right- and bottom-exclusive.
//
// Decoding failures are raised, never returned: structured exceptions on
// Windows, a thrown StructuredException elsewhere, with the codes below. The
// library logs each and lets it reach the viewer; what was drawn before stays.
#pragma once

// The C headers, not <cstddef> and <cstdint>: a viewer built without a C++
// library (MSVC's run time left out) reads this header too, as C++14 or later.
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
// <windows.h> as the viewer's own settings have it (no NOMINMAX or any other
// imposed), and nothing else of the system's or ours.
#include <windows.h>
// PixoraMobile.def names the exports: plain names, the C calling convention,
// spelled out so that a viewer built with another default (/Gz) calls them
// right and links against PixoraMobile.lib.
#define PIXORA_API extern "C"
#define PIXORA_CDECL __cdecl
#else
#include "platform/win32.h"
#define PIXORA_API extern "C" __attribute__((visibility("default")))
#define PIXORA_CDECL
#endif

// Codes of the failures that decoding raises. After READ_FAILED, INVALID_DATA
// or INFLATE_FAILED the stream is out of step with the remote host: ask it for
// a state synchronisation and pass its MSG_SYNC.
enum : uint32_t {
    PIXORA_E_READ_FAILED = 0x8007006D,    // IPayloadStream::Read returned 0
    PIXORA_E_INVALID_DATA = 0x8007007B,   // message data breaks its format or a limit
                                          // (also: no memory for what it needs)
    PIXORA_E_INFLATE_FAILED = 0x80070068, // 'Z' deflate data is corrupt or ended its stream
    PIXORA_E_NO_INFLATER = 0x80070077,    // no inflate object could be made
    PIXORA_E_INVALID_STATE = 0x8007139F,  // the screen decoder lacks an object the message
                                          // needs (after a failed SetOption); its body is unread
};

#ifndef _WIN32
// What a decoding failure throws on platforms without structured exceptions:
// the code and the address that raised it. Guards log it and let it pass.
struct StructuredException {
    uint32_t code;
    const void* address;
};
#endif

#pragma pack(push, 4)

// A pointer field that keeps the 32-bit offsets: 8 bytes wherever it stands.
template <class T>
union PointerSlot {
    T* pointer;
    uint8_t bytes[8];
};
static_assert(sizeof(PointerSlot<void>) == 8, "PointerSlot is 8 bytes");

// The viewer's payload stream: where update, copy-rectangle and tile-cache
// messages read their bodies. The library calls only Read, slot 2 of its
// table (thiscall on 32-bit Windows), only during a Decode, and never deletes
// the stream. Read must store exactly `length` (0 or more) bytes and return
// nonzero, blocking as long as it needs, or return 0 on failure, which raises
// PIXORA_E_READ_FAILED. A decoded message has read exactly its body.
struct IPayloadStream {
    virtual void ViewerSlot0() {}
    virtual void ViewerSlot1() {}
    virtual int32_t Read(void* buffer, int32_t length) = 0;

protected:
    ~IPayloadStream() = default;
};

// Flags of DecoderOptions::flags: which field groups a record sets. A clear
// flag keeps what the screen decoder has.
enum : uint32_t {
    OPT_DECODER = 0x1,         // encoding: a new rectangle decoder (its state goes)
    OPT_VIEW_BPP = 0x2,        // viewBpp: a different depth rebuilds the canvas
    OPT_JPEG_QUALITY = 0x4,    // jpegQualityA and jpegQualityB
    OPT_CACHE = 0x8,           // cacheCount: a new, empty tile cache (none for 0)
    OPT_STRETCH = 0x20,        // serverRatio: a different canvas size rebuilds it
    OPT_STREAM = 0x40,         // stream (Pixora_Create always takes it)
    OPT_TILE_DECODER = 0x400,  // a new JPEG tile decoder
    OPT_CACHE_ALT = 0x1000,    // as OPT_CACHE
};

// Canvas size = remote screen size x numerator / denominator (single
// precision, + 0.5, truncated); the tile side is 64 x the same fraction.
struct ServerRatio {
    int32_t numerator;
    int32_t denominator;
    int32_t spare[2];
};

// The options of a screen decoder (120 bytes). hostBpp, deskRotate and
// screenRect are read from every record; the other fields only with their
// flag; reserved fields are never read. The first record must carry
// OPT_DECODER, OPT_VIEW_BPP and OPT_STRETCH with a non-zero denominator. Keep
// that record and pass it again with the flags of what changes: GetOption's
// copy has no screenRect (a 0 x 0 canvas) and no deskRotate.
struct DecoderOptions {
    uint32_t reserved0;
    uint32_t flags;
    int32_t encoding;  // 'X', 'R', 'Z' (view depth 1 to 16) or 'T'
    int32_t viewBpp;   // canvas depth: 8 or less (palette), 15, 16, 24 or 32
    int32_t hostBpp;   // above 8 with a view of 8 or less: the default palette
    uint32_t reserved20;
    int32_t jpegQualityB;
    int32_t jpegQualityA;
    uint32_t reserved32;
    int32_t cacheCount;  // tile-cache slots
    uint32_t reserved40;
    ServerRatio serverRatio;
    uint32_t reserved60[2];
    PointerSlot<IPayloadStream> stream;  // bytes 68 to 75; 'Z' keeps the first record's stream
    uint32_t reserved76[4];         // bytes 76 to 91
    int32_t deskRotate;  // quarter turns; Pixora_SetInitRotate's are added
    uint32_t reserved96;
    RECT screenRect;          // the remote screen
    uint32_t reserved116;
};
static_assert(sizeof(DecoderOptions) == 120, "DecoderOptions is 120 bytes");
static_assert(offsetof(DecoderOptions, flags) == 4, "flags at byte 4");
static_assert(offsetof(DecoderOptions, encoding) == 8, "encoding at byte 8");
static_assert(offsetof(DecoderOptions, viewBpp) == 12, "viewBpp at byte 12");
static_assert(offsetof(DecoderOptions, hostBpp) == 16, "hostBpp at byte 16");
static_assert(offsetof(DecoderOptions, jpegQualityB) == 24, "jpegQualityB at byte 24");
static_assert(offsetof(DecoderOptions, jpegQualityA) == 28, "jpegQualityA at byte 28");
static_assert(offsetof(DecoderOptions, cacheCount) == 36, "cacheCount at byte 36");
static_assert(offsetof(DecoderOptions, serverRatio) == 44, "serverRatio at byte 44");
static_assert(offsetof(DecoderOptions, stream) == 68, "stream at byte 68");
static_assert(offsetof(DecoderOptions, deskRotate) == 92, "deskRotate at byte 92");
static_assert(offsetof(DecoderOptions, screenRect) == 100, "screenRect at byte 100");

// The first 4 bytes of every message record. For an 'X' update, param and
// count together hold the frame length (signed 24-bit: param | count << 8).
struct MessageHeader {
    uint8_t type;    // the remote protocol's type; read by control messages only
    uint8_t param;   // control parameter, tile-cache sub-type, 'T' flags
    uint16_t count;  // rectangles, entries or records; a 'T' table block's length
};
static_assert(sizeof(MessageHeader) == 4, "MessageHeader is 4 bytes");

// One type per message kind, so that the viewer picks the Decode overload.
// A ControlMessage record carries its body after the header (pass at least 28
// bytes); the others read theirs from the payload stream.
struct ControlMessage : MessageHeader {};
struct TileCacheMessage : MessageHeader {};
struct CopyRectMessage : MessageHeader {};
struct UpdateMessage : MessageHeader {};
struct CursorShapeMessage : MessageHeader {};
static_assert(sizeof(UpdateMessage) == 4, "UpdateMessage is 4 bytes");

// Control message types. Any other type raises PIXORA_E_INVALID_DATA after
// writing the record's first 28 bytes to "inv.packet.dat" beside the executable.
enum : uint8_t {
    MSG_PALETTE = 11,   // count RGBQUADs: colour-table entries 0 to count - 1; 0
    MSG_CLIP = 12,      // count RectHeaders (at least one read): the clip region of drawing
                        // into the canvas (not of painting); the whole canvas clips nothing; 0
    MSG_SYNC = 15,      // tile slots zeroed, cursors dropped, 'Z' stream afresh; 0
    MSG_ENABLE3D = 20,  // param: the process-wide 3-D switch; 1
    MSG_ROTATE = 21,    // param: view rotation 0 to 3 (marks nothing dirty); 0, -1 above 3
};

// A rectangle in the payload, in canvas pixels: right and bottom exclusive. A
// rectangle that leaves the canvas raises PIXORA_E_INVALID_DATA.
struct RectHeader {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
static_assert(sizeof(RectHeader) == 8, "RectHeader is 8 bytes");

// Tile-cache message sub-types (the header's parameter); any other asks for
// the cache dump file.
enum : uint8_t {
    CACHE_HIT = 'H',  // draw slot crc at the area and mark it dirty
    CACHE_ADD = 'A',  // copy the canvas area into slot crc
};

// One record of a tile-cache message in the payload: an area of the canvas
// (before rotation and stretch) within one tile, and the slot it goes with.
// Every record is read; one without a cache, slot or fitting area is skipped.
struct TileRecord {
    uint32_t crc;
    uint16_t x;
    uint16_t y;
    uint16_t w;
    uint16_t h;
};
static_assert(sizeof(TileRecord) == 12, "TileRecord is 12 bytes");
static_assert(offsetof(TileRecord, x) == 4, "x at byte 4");
static_assert(offsetof(TileRecord, y) == 6, "y at byte 6");
static_assert(offsetof(TileRecord, w) == 8, "w at byte 8");
static_assert(offsetof(TileRecord, h) == 10, "h at byte 10");

// What GetCanvasInformation returns: the canvas's memory DC and its bitmap
// header (height negative: top-down rows); all zero without a canvas.
struct CanvasInformation {
    HDC dc;
    BITMAPINFOHEADER header;
};
static_assert(offsetof(CanvasInformation, header) == sizeof(void*), "header right after dc");
static_assert(sizeof(CanvasInformation) == sizeof(void*) + 40, "dc and 40 header bytes");

// What the canvas-create callback receives for phase 1; valid during the call only.
struct CanvasInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];      // entries 0 to 2: the colour masks of 15- to 32-bit surfaces
    int32_t rotate;      // 255 for a screen decoder's first surface
    PointerSlot<void> bits;   // the pixels: row y at bits + y x stride, stride a multiple of 4
    uint8_t reserved[28];
};
static_assert(sizeof(CanvasInfo) == 1104, "CanvasInfo is 1104 bytes");
static_assert(offsetof(CanvasInfo, colors) == 40, "colors at byte 40");
static_assert(offsetof(CanvasInfo, rotate) == 1064, "rotate at byte 1064");
static_assert(offsetof(CanvasInfo, bits) == 1068, "bits at byte 1068");

// Phase 0 with null before a surface is built (forget pixel addresses of the
// old one), phase 1 with its record after (not when building failed). Runs
// only inside the SetOption or Pixora_Create call that builds the surface, on
// its thread, with no lock of the library held; it names no screen decoder,
// so a viewer with several notes which one it is setting up before the call.
using CanvasCreateCallback = void(PIXORA_CDECL*)(int32_t phase, const CanvasInfo* info);

// Written by every update message once registered with DEBUG_SET_STATISTICS:
// the message's payload bytes as its encoding counts them, and its rectangles.
struct DecodeStatistics {
    int32_t bytes;
    int32_t rectangles;
};
static_assert(sizeof(DecodeStatistics) == 8, "DecodeStatistics is 8 bytes");

// Commands of Pixora_SetDebug.
enum : int32_t {
    DEBUG_NOP = 2,             // nothing
    DEBUG_CRASH_TEST = 3,      // the crash report and minidump of this thread; goes on
    DEBUG_SET_STATISTICS = 4,  // registers DebugRequest::statistics (null: stop)
};

struct DebugRequest {
    int32_t command;
    uint32_t reserved[2];
    PointerSlot<DecodeStatistics> statistics;
};
static_assert(offsetof(DebugRequest, statistics) == 12, "statistics at byte 12");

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
// One thread at a time per screen decoder, except that Paint may run on the
// window's thread while a Decode runs on another. Snapshots (18 to 24) are
// taken and restored between messages.
#if defined(_WIN32) && !defined(_MSC_VER)
    virtual CanvasInformation* GetCanvasInformation(CanvasInformation* result) = 0;  // 0
    virtual DecoderOptions* GetOption(DecoderOptions* result) = 0;                   // 1
#else
    // The canvas's memory DC and bitmap header; zero without a canvas.
    virtual CanvasInformation GetCanvasInformation() = 0;                    // 0
    // The stored options of the last set-up; flags, deskRotate, screenRect zero,
    // so not a record to hand back to SetOption as it is.
    virtual DecoderOptions GetOption() = 0;                                  // 1
#endif
    // Rebuilds what the record's flags and the changed sizes call for: 1, or 0
    // (the log says why; the objects stay as the failure found them). Clears or
    // rebuilds the canvas (a change of rotation alone keeps its pixels) and
    // invalidates nothing: invalidate the window after it. Raises what the
    // canvas callback raises.
    virtual int32_t SetOption(const DecoderOptions* options) = 0;       // 2
    // Does nothing.
    virtual void ReservedBeforeDecode(uint32_t value) = 0;              // 3
#ifdef _MSC_VER
    // The contracts of the five Decode overloads are those of the list below.
    virtual int32_t Decode(const CursorShapeMessage* message, uint32_t value) = 0;  // 8
    virtual void Decode(const UpdateMessage* message) = 0;                   // 7
    virtual void Decode(const CopyRectMessage* message) = 0;                 // 6
    virtual void Decode(const TileCacheMessage* message) = 0;                // 5
    virtual int32_t Decode(const ControlMessage* message) = 0;          // 4
#else
    // A control record, body after the header: the MSG_* result. Raises
    // PIXORA_E_INVALID_DATA for an unknown type.
    virtual int32_t Decode(const ControlMessage* message) = 0;          // 4
    // count TileRecords from the stream; hits are drawn and marked dirty, not
    // flushed. Raises PIXORA_E_READ_FAILED.
    virtual void Decode(const TileCacheMessage* message) = 0;                // 5
    // dx, dy (16-bit) and count RectHeaders from the stream; the copies are
    // marked dirty, not flushed (an empty UpdateMessage flushes them). Raises on
    // a failed read or a rectangle off the canvas.
    virtual void Decode(const CopyRectMessage* message) = 0;                 // 6
    // The body of the options' encoding from the stream, then the dirty region
    // goes to the window. An 'X' frame marks nothing dirty: Invalidate the canvas
    // first. Raises any PIXORA_E_* code; a failed one writes "decode-encmsg.dmp".
    virtual void Decode(const UpdateMessage* message) = 0;                   // 7
    // Not supported: logs, reads nothing, returns 0.
    virtual int32_t Decode(const CursorShapeMessage* message, uint32_t value) = 0;  // 8
#endif
    // Does nothing.
    virtual void ReservedAfterDecode(uint32_t value) = 0;               // 9
    // Marks a canvas rectangle dirty; the next flush invalidates the window.
    virtual void Invalidate(const RECT* rect) = 0;                           // 10
    // Copies from the source DC's (0, 0) into the canvas at destination, marks it
    // dirty and flushes. Takes no lock.
    virtual void CopyFromDC(HDC source, RECT destination) = 0;               // 11
    // The view point shown at the window's top left, in window pixels; a negative
    // value keeps that coordinate. Repaints nothing.
    virtual void SetOrigin(int32_t x, int32_t y) = 0;              // 12
    // The window's paint cycle: BeginPaint, the invalid area turned, stretched and
    // scrolled, EndPaint. Call it on WM_PAINT instead of BeginPaint.
    virtual void Paint() = 0;                                                // 13
    // The view scale per axis (reduced; a zero part makes 1/1). 1; 0 without a
    // canvas. Repaints nothing.
    virtual int32_t SetStretchRatio(int32_t xNum, int32_t xDen, int32_t yNum,
                                         int32_t yDen) = 0;             // 14
    // Writes {numerator, denominator} of x and of y. 1; 0 without a canvas.
    virtual int32_t GetStretchRatio(int32_t* x, int32_t* y) = 0;  // 15
    // Stretches source (null: the whole canvas) onto destination of target with
    // the target's stretch mode, unturned, without the lock. 1; 0 for a null
    // target or destination or a failed blit.
    virtual int32_t PaintTo(HDC target, const RECT* destination, const RECT* source) = 0;  // 16
    // Does nothing; 1.
    virtual int32_t SetViewport(uint32_t value) = 0;               // 17
    // Bytes of a saved 'Z' inflate state; -1 without a payload reader, which a
    // screen decoder that Pixora_Create returned always has.
    virtual int32_t GetStreamStateSize() = 0;                           // 18
    // Writes the inflate state: its size; -1 without a reader or while a run or
    // inflated bytes wait unread; -2 when a message did not end on a flush.
    virtual int32_t SaveStreamState(void* buffer) = 0;                  // 19
    // Continues the saved stream at the next chunk, dropping a pending run and
    // bytes: its size; -1 without a reader; -3 for bytes that are no saved state.
    virtual int32_t LoadStreamState(const void* buffer) = 0;            // 20
    // Bytes of the tile-cache record (count, bytes per pixel, the slots), written
    // when buffer is not null and size suffices; 0 without a tile cache.
    virtual int32_t GetCacheState(void* buffer, int32_t size) = 0; // 21
    // 16 after writing the 16-byte header (no cursors); the bytes needed when
    // buffer is null or too small.
    virtual int32_t GetCursorState(void* buffer, int32_t size) = 0;  // 22
    // Restores a tile-cache record of the same tile side: size; -1 when it does
    // not fit (the cache is left empty). Null or 0 removes the cache: 0.
    virtual int32_t SetCacheState(const void* buffer, int32_t size) = 0;  // 23
    // Restores a cursor record (capacity at most 4096): size when its records
    // end exactly at size, else -1. instance: the viewer's module on Windows;
    // ignored on Linux (pass nullptr).
    virtual int32_t SetCursorState(const void* buffer, int32_t size,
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

// A new screen decoder for the options (their stream always taken) painting
// into window (may be null: nothing is invalidated); null when the first
// set-up fails. Raises what the canvas callback raises, destroying the new one.
PIXORA_API IDecoder* PIXORA_CDECL Pixora_Create(const DecoderOptions* options, HWND window);
// Destroys a screen decoder: 1; 0 for null.
PIXORA_API int32_t PIXORA_CDECL Pixora_Delete(IDecoder* decoder);
// The build date's version: bytes 5, year - 2000, month, day, most significant first.
PIXORA_API uint32_t PIXORA_CDECL Pixora_GetVersion();
// A DEBUG_* command: 1; 0 for another command or a null request.
PIXORA_API int32_t PIXORA_CDECL Pixora_SetDebug(const DebugRequest* request);
// Does nothing; 1.
PIXORA_API int32_t PIXORA_CDECL Pixora_SetSeamless();
// Quarter turns added to every screen decoder's deskRotate from its next
// set-up on; returns rotation.
PIXORA_API int32_t PIXORA_CDECL Pixora_SetInitRotate(int32_t rotation);
// The callback of every new canvas surface, for all screen decoders (null
// removes it); returns callback. Spelled without the second "c".
PIXORA_API CanvasCreateCallback PIXORA_CDECL
Pixora_SetCanvasCreateCallbak(CanvasCreateCallback callback);
