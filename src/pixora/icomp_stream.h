// The payload stream: direct reads of message bodies (stream_read) and the
// payload reader of the Zip encoding (icomp_stream), which pulls length-
// prefixed raw deflate chunks from the viewer's stream and hands out the
// inflated bytes. The deflate stream and its 32 KB history run on across
// messages until the reader is reset.
//
// Chunk on the wire: zippedLen (16-bit little-endian, 0 to 2052), then that
// many deflate bytes. A chunk of exactly 2048 bytes says that the message's
// data goes on in a further chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "kelzip/kelzip.h"
#include "pixora/PixoraMobile.h"
#include "utils/exception_guard.h"
#include "utils/logger.h"

// Reads exactly length bytes of a message body, inside the "stream_read"
// guard. False (after its log line) when the viewer's Read failed; the caller
// raises.
bool stream_read(IPayloadStream* stm, void* buffer, std::int32_t length);

// One raw inflater (window bits -15) and its stream record. Its constructor
// raises nothing: on Windows a raise out of a constructor would leave the
// object allocated. createUnzip raises for one that did not start.
class unzip {
public:
    unzip();
    ~unzip();
    unzip(const unzip&) = delete;
    unzip& operator=(const unzip&) = delete;

    // One inflate call with sync flush; anything but progress raises.
    void unzipData();

    // False when inflateInit2 failed (after its line): nothing to inflate or end.
    bool started() const { return m_started; }

    z_stream* record() { return &m_stream; }
    // Compressed bytes given to inflate and not consumed yet.
    uInt getZippedDataSize() const { return m_stream.avail_in; }
    // Output space left after the last inflate call.
    uInt getUnzipBufSize() const { return m_stream.avail_out; }

private:
    z_stream m_stream;
    bool m_started = false;
};

inline void unzip::unzipData() {
    const int result = inflate(&m_stream, Z_SYNC_FLUSH);
    if (result != Z_OK) {
        PX_LOG(ns17::LOG_E, "inflate return %d: %s", result, m_stream.msg ? m_stream.msg : "???");
        ns17::raiseException(PIXORA_E_INFLATE_FAILED);
    }
}

class icomp_stream {
public:
    static constexpr std::size_t RAW_BUFSIZE = 0x20000;
    static constexpr unsigned SYNCED_ZIPBUF_MOBILE = 1024 * 2;
    static constexpr unsigned ZIPBUF_SIZE = 2052;

    // Made in two steps, construction and init: init raises when no inflater
    // can be had, and on Windows that must happen with the reader already in
    // its owner's hands, not half-built inside a constructor.
    explicit icomp_stream(IPayloadStream* stream);
    ~icomp_stream();
    icomp_stream(const icomp_stream&) = delete;
    icomp_stream& operator=(const icomp_stream&) = delete;

    // False, after its line, when the buffers cannot be allocated; raises
    // PIXORA_E_NO_INFLATER or PIXORA_E_INFLATE_FAILED, after theirs, when no
    // inflater can be had. The reader is not usable after either.
    bool init();
    bool usable() const { return m_unzip != nullptr; }
    // A fresh inflate state with an empty history; buffers and counters stay.
    void reset();
    void destroy();

    // Stores exactly the next n inflated bytes at destination, pulling and
    // inflating chunks as needed; failures raise. Always 1.
    int read(void* destination, std::size_t n);
    void getByte(std::uint8_t* destination);
    // Two bytes in stream order.
    void getWord(std::uint8_t* destination);
    // The inflated bytes not handed out yet, for callers that parse them in
    // place; consume(n) hands out the first n of them, n <= buffered().size().
    std::span<const std::uint8_t> buffered() const { return {m_rawPos, m_rawEnd}; }
    void consume(std::size_t n) { m_rawPos += n; }
    // Inflated bytes wait for a later request, possibly the next message's.
    bool holdsInflated() const { return m_rawPos != m_rawEnd; }
    // Drops them, as bytes of a stream that was replaced.
    void dropInflated() { m_rawPos = m_rawEnd; }

    // The end-of-message check after a Zip message: every compressed byte
    // pulled was consumed, and a message that ended on a 2048-byte chunk is
    // followed by one shorter chunk that inflates to nothing, and the
    // inflater stops on the block boundary of the closing flush. Raises
    // PIXORA_E_INVALID_DATA after the failed check's line.
    void checkSync();

    // Reads one chunk into m_zipBuf and returns its length.
    unsigned readZipChunk();

    // The inflater whose record the snapshot functions take; null only
    // after destroy.
    unzip* inflater() { return m_unzip.get(); }
    // Compressed bytes pulled since the Zip decoder's statistics last took them.
    std::int32_t zippedTotal() const { return m_zippedTotal; }
    void clearZippedTotal() { m_zippedTotal = 0; }

private:
    void offerWholeRawBuf();
    bool drainFlushMarker();
    void checkFlushPoint();

    // State between calls, each field kept by init, read, checkSync and reset:
    // - m_rawBuf <= m_rawPos <= m_rawEnd <= m_rawBuf + RAW_BUFSIZE; the bytes
    //   from m_rawPos to m_rawEnd are inflated and not handed out yet, and
    //   they may wait there for the next message.
    // - Compressed input not consumed yet lies in m_zipBuf (next_in, avail_in).
    // - m_bMoreZipData: the last chunk read was exactly 2048 bytes long.
    std::int32_t m_zippedTotal = 0;
    std::unique_ptr<unzip> m_unzip;
    std::unique_ptr<std::uint8_t[]> m_zipBuf;
    std::unique_ptr<std::uint8_t[]> m_rawBuf;
    std::uint8_t* m_rawPos = nullptr;
    std::uint8_t* m_rawEnd = nullptr;
    IPayloadStream* m_stream;
    bool m_bMoreZipData = false;
};

inline void icomp_stream::getByte(std::uint8_t* destination) {
    if (m_rawPos < m_rawEnd) {
        *destination = *m_rawPos++;
        return;
    }
    read(destination, 1);
}

inline void icomp_stream::getWord(std::uint8_t* destination) {
    if (m_rawEnd - m_rawPos >= 2) {
        std::memcpy(destination, m_rawPos, 2);
        m_rawPos += 2;
        return;
    }
    read(destination, 2);
}
