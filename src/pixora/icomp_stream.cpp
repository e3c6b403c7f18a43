#include "pixora/icomp_stream.h"

#include <algorithm>
#include <new>

#include "payload_read.h"
#include "pixora/refuse_data.h"
#include "utils/little_endian.h"

namespace {

constexpr int RAW_WINDOW_BITS = -15;

[[noreturn]] void failCheck(const char* text) { PX_REFUSE_DATA("%.80s", text); }

}  // namespace

bool stream_read(IPayloadStream* stm, void* buffer, std::int32_t length) {
    PX_ASSERT(stm);
    const std::int32_t delivered =
        PX_GUARDED("stream_read", buffer, length, [&] { return payloadRead(stm, buffer, length); });
    if (delivered != 0) return true;
    PX_LOG(ns17::LOG_E, "pixora_stream->Read(%p, %d)", buffer, length);
    return false;
}

unzip::unzip() {
    PX_TRACE_SCOPE("unzip::unzip");
    std::memset(&m_stream, 0, sizeof m_stream);
    const int result = inflateInit2(&m_stream, RAW_WINDOW_BITS);
    m_started = result == Z_OK;
    if (!m_started) PX_LOG(ns17::LOG_E, "inflateInit2 return %d", result);
}

// One that never started holds nothing of zlib's, and goes without a line.
unzip::~unzip() {
    if (!m_started) return;
    PX_TRACE_SCOPE("unzip::~unzip");
    const int result = inflateEnd(&m_stream);
    if (result != Z_OK) PX_LOG(ns17::LOG_E, "inflateEnd return %d", result);
}

namespace {

// Raises with nothing of its own in hand.
std::unique_ptr<unzip> createUnzip() {
    std::unique_ptr<unzip> created(new (std::nothrow) unzip);
    if (!created) {
        PX_LOG(ns17::LOG_E, "null zip obj");
        ns17::raiseException(PIXORA_E_NO_INFLATER);
    }
    if (!created->started()) {
        created.reset();
        ns17::raiseException(PIXORA_E_INFLATE_FAILED);
    }
    return created;
}

}  // namespace

icomp_stream::icomp_stream(IPayloadStream* stream) : m_stream(stream) {}

icomp_stream::~icomp_stream() { destroy(); }

bool icomp_stream::init() {
    PX_TRACE_SCOPE("icomp_stream::init");
    m_zippedTotal = 0;
    m_bMoreZipData = false;
    m_unzip.reset();
    m_zipBuf.reset(new (std::nothrow) std::uint8_t[ZIPBUF_SIZE]);
    m_rawBuf.reset(new (std::nothrow) std::uint8_t[RAW_BUFSIZE]);
    m_rawPos = m_rawEnd = m_rawBuf.get();
    if (!m_zipBuf || !m_rawBuf) {
        PX_LOG(ns17::LOG_E, "malloc - E.%d", static_cast<int>(GetLastError()));
        return false;
    }
    m_unzip = createUnzip();
    return true;
}

// Inflated bytes that a failed message left unread belong to the old stream:
// served after the sync, they would shift every later message.
void icomp_stream::reset() {
    PX_TRACE_SCOPE("icomp_stream::reset");
    if (m_unzip) m_unzip = createUnzip();
    dropInflated();
}

void icomp_stream::destroy() {
    PX_TRACE_SCOPE("icomp_stream::destroy");
    m_unzip.reset();
    m_rawBuf.reset();
    m_zipBuf.reset();
    m_rawPos = m_rawEnd = nullptr;
    PX_LOG(ns17::LOG_D, "stream deleted");
}

unsigned icomp_stream::readZipChunk() {
    PX_ASSERT(m_stream);
    std::uint8_t lengthBytes[2];
    if (!payloadRead(m_stream, lengthBytes, 2)) ns17::raiseException(PIXORA_E_READ_FAILED);
    const unsigned zippedLen = ns17::load16(lengthBytes);
    if (zippedLen > ZIPBUF_SIZE) PX_REFUSE_DATA("Invalid ziplength=%d", int(zippedLen));
    if (!payloadRead(m_stream, m_zipBuf.get(), std::int32_t(zippedLen))) {
        ns17::raiseException(PIXORA_E_READ_FAILED);
    }
    m_bMoreZipData = zippedLen == SYNCED_ZIPBUF_MOBILE;
    // Wraps like the 32-bit counter it is when no statistics record ever takes it.
    m_zippedTotal = std::int32_t(std::uint32_t(m_zippedTotal) + zippedLen);
    return zippedLen;
}

void icomp_stream::offerWholeRawBuf() {
    z_stream& record = *m_unzip->record();
    record.next_out = m_rawBuf.get();
    record.avail_out = RAW_BUFSIZE;
}

int icomp_stream::read(void* destination, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::size_t available = std::size_t(m_rawEnd - m_rawPos);
    if (available >= n) {
        std::memcpy(out, m_rawPos, n);
        m_rawPos += n;
        return 1;
    }
    std::memcpy(out, m_rawPos, available);
    m_rawPos = m_rawEnd;
    out += available;
    n -= available;

    z_stream& record = *m_unzip->record();
    while (n > 0) {
        offerWholeRawBuf();
        if (record.avail_in == 0) {
            record.avail_in = readZipChunk();
            record.next_in = m_zipBuf.get();
        }
        m_unzip->unzipData();
        const std::size_t produced = RAW_BUFSIZE - record.avail_out;
        m_rawPos = m_rawBuf.get();
        m_rawEnd = m_rawPos + produced;
        const std::size_t taken = std::min(n, produced);
        std::memcpy(out, m_rawPos, taken);
        m_rawPos += taken;
        out += taken;
        n -= taken;
    }
    return 1;
}

// An inflate call that fills the raw buffer with a message's last bytes may
// stop before the flush marker that ends them. Input left over counts as
// consumed when one more call takes it and produces nothing.
bool icomp_stream::drainFlushMarker() {
    if (m_unzip->getZippedDataSize() == 0) return true;
    offerWholeRawBuf();
    m_unzip->unzipData();
    return RAW_BUFSIZE - m_unzip->getUnzipBufSize() == 0;
}

// A message's data ends on a flush marker, which leaves the inflater on a
// block boundary: one that stops inside a block or a block header has
// compressed bytes still to come, and no state of it can be saved.
void icomp_stream::checkFlushPoint() {
    if (!inflateOnBlockBoundary(*m_unzip->record())) failCheck("m_unzip->getZippedDataSize() == 0");
}

void icomp_stream::checkSync() {
    if (!drainFlushMarker() || m_unzip->getZippedDataSize() != 0) {
        failCheck("m_unzip->getZippedDataSize() == 0");
    }
    if (!m_bMoreZipData) {
        checkFlushPoint();
        return;
    }

    // The data ended on a 2048-byte chunk: one more chunk carries the tail of
    // the flush and no byte of the message.
    z_stream& record = *m_unzip->record();
    offerWholeRawBuf();
    const unsigned zippedLen = readZipChunk();
    if (zippedLen > 0) {
        record.avail_in = zippedLen;
        record.next_in = m_zipBuf.get();
    }
    m_unzip->unzipData();
    if (m_unzip->getZippedDataSize() != 0) failCheck("m_unzip->getZippedDataSize() == 0");
    if (0 != RAW_BUFSIZE - m_unzip->getUnzipBufSize()) {
        failCheck("0 == RAW_BUFSIZE - m_unzip->getUnzipBufSize()");
    }
    if (!(zippedLen < SYNCED_ZIPBUF_MOBILE)) failCheck("zippedLen < SYNCED_ZIPBUF_MOBILE");
    if (m_bMoreZipData) failCheck("!m_bMoreZipData");
    checkFlushPoint();
}
