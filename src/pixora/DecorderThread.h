// The screen decoder: everything one remote screen needs (canvas, rectangle
// decoder, payload reader, tile cache, cursor cache, JPEG tile decoder) behind
// the IDecoder interface the viewer holds.
//
// SetOption builds, rebuilds or keeps each object from an options record; a
// failed one leaves the objects as the failure found them, and the rectangle
// decoder always borrows the ones that exist. A message decodes whenever the
// objects it needs are there: the canvas, for updates, copy-rectangle and
// tile-cache messages also the rectangle decoder, and for updates a canvas
// surface and a decoder with buffers for its depth. Without them the message
// is refused with its line and PIXORA_E_INVALID_STATE, and its body is not read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kelzip/kelzip.h"
#include "pixora/Canvas.h"
#include "pixora/Decoder.h"
#include "pixora/PixoraMobile.h"
#include "pixora/cache/TileCache.h"
#include "pixora/cursor_cache.h"
#include "pixora/icomp_stream.h"
#include "viewer_face.h"

// The codec library's JPEG tile decoder with its tile buffer; destroying the
// holder destroys the decoder.
struct TileDecoderHolder {
    jppdec* handle = nullptr;
    std::uint8_t* tileBuf = nullptr;

    TileDecoderHolder() = default;
    ~TileDecoderHolder();
    TileDecoderHolder(const TileDecoderHolder&) = delete;
    TileDecoderHolder& operator=(const TileDecoderHolder&) = delete;
};

// The operations of the interface's slots; how the viewer reaches them is
// each system's own (viewer_face.h).
class DecoderImpl : public ViewerInterface {
public:
    explicit DecoderImpl(HWND window);
    virtual ~DecoderImpl();
    DecoderImpl(const DecoderImpl&) = delete;
    DecoderImpl& operator=(const DecoderImpl&) = delete;

    CanvasInformation GetCanvasInformation() PX_INTERFACE_SLOT;
    DecoderOptions GetOption() PX_INTERFACE_SLOT;
    std::int32_t SetOption(const DecoderOptions* options) PX_INTERFACE_SLOT;
    void ReservedBeforeDecode(std::uint32_t value) PX_INTERFACE_SLOT;
    std::int32_t Decode(const ControlMessage* message) PX_INTERFACE_SLOT;
    void Decode(const TileCacheMessage* message) PX_INTERFACE_SLOT;
    void Decode(const CopyRectMessage* message) PX_INTERFACE_SLOT;
    void Decode(const UpdateMessage* message) PX_INTERFACE_SLOT;
    std::int32_t Decode(const CursorShapeMessage* message, std::uint32_t value) PX_INTERFACE_SLOT;
    void ReservedAfterDecode(std::uint32_t value) PX_INTERFACE_SLOT;
    void Invalidate(const RECT* rect) PX_INTERFACE_SLOT;
    void CopyFromDC(HDC source, RECT destination) PX_INTERFACE_SLOT;
    void SetOrigin(std::int32_t x, std::int32_t y) PX_INTERFACE_SLOT;
    void Paint() PX_INTERFACE_SLOT;
    std::int32_t SetStretchRatio(std::int32_t xNum, std::int32_t xDen, std::int32_t yNum,
                                 std::int32_t yDen) PX_INTERFACE_SLOT;
    std::int32_t GetStretchRatio(std::int32_t* x, std::int32_t* y) PX_INTERFACE_SLOT;
    std::int32_t PaintTo(HDC target, const RECT* destination, const RECT* source) PX_INTERFACE_SLOT;
    std::int32_t SetViewport(std::uint32_t value) PX_INTERFACE_SLOT;
    std::int32_t GetStreamStateSize() PX_INTERFACE_SLOT;
    std::int32_t SaveStreamState(void* buffer) PX_INTERFACE_SLOT;
    std::int32_t LoadStreamState(const void* buffer) PX_INTERFACE_SLOT;
    std::int32_t GetCacheState(void* buffer, std::int32_t size) PX_INTERFACE_SLOT;
    std::int32_t GetCursorState(void* buffer, std::int32_t size) PX_INTERFACE_SLOT;
    std::int32_t SetCacheState(const void* buffer, std::int32_t size) PX_INTERFACE_SLOT;
    std::int32_t SetCursorState(const void* buffer, std::int32_t size, HINSTANCE instance) PX_INTERFACE_SLOT;

    // The IDecoder a viewer holds, and the screen decoder behind one that
    // Pixora_Create handed out (null for null).
    IDecoder* asInterface();
    static DecoderImpl* fromInterface(IDecoder* decoder);

    // What the screen decoder owns, for inspection.
    TileDecoderHolder* tileDecoder() const { return m_tileDecoder.get(); }
    TileCache* tileCache() const { return m_tileCache.get(); }
    icomp_stream* reader() const { return m_reader.get(); }
    Decoder* decoder() const { return m_decoder.get(); }
    Canvas* canvas() const { return m_canvas.get(); }
    const cursor::Cache& cursorCache() const { return m_cursorCache; }

private:
    // What one option set works with, and what it changes on the canvas.
    struct WorkingOptions;
    struct CanvasChange;
    // What a message needs of the screen decoder's objects.
    enum class Needs { Canvas, Decoder, DecoderForCanvas };

    std::int32_t initObjects(const DecoderOptions& record, const RECT& screen,
                             std::int32_t rotation);
    WorkingOptions mergeRecord(const DecoderOptions& record) const;
    bool createReader(IPayloadStream* stream);
    bool setUpTileDecoder(const WorkingOptions& options);
    bool canBuildFrom(const WorkingOptions& options) const;
    CanvasChange decideChanges(const WorkingOptions& options, std::int32_t screenWidth,
                               std::int32_t screenHeight, std::int32_t rotation) const;
    bool buildCanvas(const WorkingOptions& options, const CanvasChange& change,
                     std::int32_t rotation);
    bool buildTileCache(const WorkingOptions& options);
    void installPalette(const WorkingOptions& options, const CanvasChange& change);
    bool buildDecoder(WorkingOptions& options, const CanvasChange& change);
    void commit(const WorkingOptions& options);
    void lendReferences();
    // Raises PIXORA_E_INVALID_STATE, after a level-4 line naming the
    // operation, when an object it needs is missing.
    void require(const char* operation, Needs needs) const;
    std::int32_t decodeClip(const MessageHeader& header, const std::uint8_t* rectangles);
    [[noreturn]] void refuseControlMessage(const std::uint8_t* record);
    void dumpTiles(std::uint32_t count);
    // The rectangle decoder borrows the tile cache; it follows every change.
    void lendTileCache();

    // Destroyed in reverse order: the cursors first, the tile decoder last.
    DecoderOptions m_options{};
    std::unique_ptr<TileDecoderHolder> m_tileDecoder;
    std::unique_ptr<TileCache> m_tileCache;
    std::unique_ptr<icomp_stream> m_reader;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Canvas> m_canvas;
    cursor::Cache m_cursorCache;
    HWND m_window;
    // The view depth the rectangle decoder's buffers were made for (0: none).
    // Compared with the canvas's own depth, it stays true to both whatever
    // point of a set-up a failure raised from.
    std::int32_t m_decoderBufferDepth = 0;
    // One tile of a cache dump; a member, because a failed record read raises
    // past dumpTiles, and on Windows no destructor runs then.
    std::vector<std::uint8_t> m_dumpTile;
};

