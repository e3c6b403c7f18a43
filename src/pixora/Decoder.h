// The rectangle decoders. Each screen decoder owns one, made by Create from the
// encoding letter of its options. Decoder is the base of all of them and is
// itself the decoder of the plain encoding 'X'; it also moves areas for
// copy-rectangle messages, which work the same for every encoding.
//
// Set-up, by the screen decoder: Create, CreateBuffer(view depth) and
// SetRleFunc(host depth, view depth); after every successful option set it
// stores its tile-decoder holder, payload reader, payload stream, canvas and
// tile cache into the five borrowed pointers. The decoder never changes or
// frees them, and Decode needs the canvas and the stream (Zip: the reader).
//
// Message data is hostile. Every length and rectangle a message carries is
// checked against the buffer or the canvas it addresses before anything is
// read into or copied on it; a violation logs its line and raises
// PIXORA_E_INVALID_DATA, a failed read raises PIXORA_E_READ_FAILED. Nothing
// done before a failure is rolled back.
#pragma once

#include <cstdint>
#include <memory>

#include "pixora/PixoraMobile.h"
#include "pixora/copy_rect_order.h"
#include "pixora/icomp_stream.h"
#include "utils/exception_guard.h"
#include "utils/logger.h"

class Canvas;
class TileCache;
struct TileDecoderHolder;

// A RectHeader from its 8 little-endian payload bytes.
RectHeader loadRectHeader(const std::uint8_t* bytes);

class Decoder {
public:
    // The decoder of the options' encoding letter, given SetRleFunc with the
    // options' host and view depths where its class uses them; null for a
    // letter without a decoder.
    static std::unique_ptr<Decoder> Create(const DecoderOptions& options);

    Decoder();
    virtual ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // One update message. 'X': a frame of the signed 24-bit length in bytes 1
    // to 3 of the header, read straight into the canvas pixels from their first
    // byte, without the canvas lock and the dirty region. A length that is
    // negative or beyond the pixel array is refused before anything is read.
    virtual void Decode(const UpdateMessage* message);
    // Keeps the order of the operations; does nothing in every class.
    virtual void Reserved(std::int32_t value);
    // Nonzero when the buffers for the view depth exist.
    virtual std::int32_t CreateBuffer(std::int32_t bitDepth);
    virtual void SetRleFunc(std::int32_t hostBitDepth, std::int32_t viewBitDepth);
    // The sync message and a loaded stream state start the inflated stream
    // afresh: a run of the old one must not serve the new one. Only the Zip
    // decoder has runs.
    virtual void DropPendingRun();
    virtual bool HasPendingRun() const;

    // A copy-rectangle message: dx, dy and the count destination rectangles,
    // copied in an order that reads every source before it is overwritten.
    // A rectangle whose destination or source leaves the canvas stops the
    // copying: the rectangles copied before it stay copied and dirty.
    void Decode(const CopyRectMessage* message);

    // Exactly n bytes from m_stream, or PIXORA_E_READ_FAILED.
    void Read(void* destination, std::int32_t n);
    // Reads n (0 or more) bytes into m_buffer, first growing it to n when it
    // is smaller.
    void ReadToBuffer(std::int32_t n);
    // The next 8 bytes of m_stream as a RectHeader.
    RectHeader ReadRectHeader();

    // True when the rectangle is an area (possibly empty) of the canvas surface.
    bool InsideCanvas(const RectHeader& rect) const;
    // Logs the refused rectangle and raises PIXORA_E_INVALID_DATA.
    [[noreturn]] static void RaiseInvalidRect(const RectHeader& rect);
    // Fills the viewer's statistics record; false when none is registered.
    static bool ReportStatistics(std::int32_t bytes, std::int32_t rectangles);

    // Borrowed from the screen decoder.
    TileDecoderHolder* m_tileDecoder = nullptr;
    TileCache* m_tileCache = nullptr;
    Canvas* m_canvas = nullptr;
    icomp_stream* m_reader = nullptr;
    IPayloadStream* m_stream = nullptr;

    // The letter of the object's class, set by each constructor.
    std::int32_t m_encoding = 'X';

protected:
    // Body buffer of m_bufferSize bytes; grown on demand, never shrunk.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::int32_t m_bufferSize = 0;

private:
    CopyRectOrder m_copyOrder;
};

inline void Decoder::Read(void* destination, std::int32_t n) {
    if (!stream_read(m_stream, destination, n)) {
        PX_LOG(ns17::LOG_E, "Read(%p, %d) failed.", destination, n);
        ns17::raiseException(PIXORA_E_READ_FAILED);
    }
}
