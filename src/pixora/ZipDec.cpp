/*
 * Decodes run-length rectangles in strips of whole rows and draws each strip before the next one
 * overwrites the buffer. CreateBuffer and SetRleFunc must both have succeeded in setting up the
 * strip buffer and the run-length decoder before a rectangle with rows is decoded. That decoder
 * outlives strips, rectangles and messages, so a run it still holds carries over until SetRleFunc
 * or DropPendingRun replaces it.
 */
#include "pixora/ZipDec.h"

#include <algorithm>
#include <new>

#include "pixora/Canvas.h"
#include "win32.h"

ZipDec::ZipDec() {
    PX_TRACE_SCOPE("ZipDec::ZipDec");
    m_encoding = 'Z';
}

ZipDec::~ZipDec() {
    PX_TRACE_SCOPE("ZipDec::~ZipDec");
    PX_LOG(ns17::LOG_D, "decoder deleted");
    m_rle.reset();
}

std::int32_t ZipDec::CreateBuffer(std::int32_t bitDepth) {
    PX_TRACE_SCOPE("ZipDec::CreateBuffer");
    // Below 1 bit the sample size is 0, for which SetRleFunc chooses no decoder.
    if (bitDepth < 1 || bitDepth > 16) {
        PX_LOG(ns17::LOG_E, "no run-length samples for %d bits", bitDepth);
        return 0;
    }
    // Whole sample bytes, as SetRleFunc chooses them: 15 and 16 bits take two.
    const std::int32_t bits = std::max(8, (bitDepth + 7) / 8 * 8);
    const std::int32_t raw = bits * (STRIP_PIXELS / 8);
    // One percent and 9 bytes of room, rounded down to even: a raw size of 1000 gives 1019, then
    // 1018.
    const std::int32_t size = (raw + raw / 100 + 9) & ~1;
    if (size > m_rowBufSize) {
        // The size goes to 0 with the old buffer, so after a failed allocation StripBufferFits is
        // false. A buffer already large enough is kept.
        m_rowBuf.reset();
        m_rowBufSize = 0;
        m_rowBuf.reset(new (std::nothrow) std::uint8_t[std::size_t(size)]);
        if (m_rowBuf == nullptr) {
            PX_LOG(ns17::LOG_E, "alloc - E.%d", static_cast<int>(GetLastError()));
            return 0;
        }
        m_rowBufSize = size;
        return 1;
    }
    return m_rowBuf != nullptr ? 1 : 0;
}

void ZipDec::SetRleFunc(std::int32_t, std::int32_t viewBitDepth) {
    PX_TRACE_SCOPE("ZipDec::SetRleFunc");
    m_sampleSize = (viewBitDepth + 7) / 8;
    m_rle.emplace(m_sampleSize);
}

void ZipDec::DropPendingRun() {
    if (m_rle) m_rle.emplace(m_sampleSize);
}

bool ZipDec::HasPendingRun() const { return m_rle && m_rle->pendingRun() != 0; }

void ZipDec::Decode(const UpdateMessage* message) {
    const std::int32_t count = message->count;
    if (count == 0) return;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t header[8];
        m_reader->read(header, sizeof header);
        DecodeRect(loadRectHeader(header));
    }
    // Without a true result the total stays and adds to the next message's figure.
    if (ReportStatistics(m_reader->zippedTotal(), count)) m_reader->clearZippedTotal();
    m_reader->checkSync();
}

void ZipDec::DecodeRect(const RectHeader& rect) {
    const std::int32_t width = rect.right - rect.left;
    // Zero width would divide by zero below, and a width above STRIP_PIXELS would give strips of 0
    // rows, so y would never advance.
    if (width <= 0 || width > STRIP_PIXELS || !InsideCanvas(rect)) RaiseInvalidRect(rect);
    if (rect.bottom == rect.top) return;
    PX_ASSERT(StripBufferFits());

    // Half of STRIP_PIXELS as width gives 2 rows a strip, so 5 rows go as 2, 2 and 1.
    const std::int32_t rowsPerStrip = STRIP_PIXELS / width;
    const std::int32_t stride = m_canvas->layout().bytesPerPixel * width;
    for (std::int32_t y = rect.top; y < rect.bottom; y += rowsPerStrip) {
        const std::int32_t rows = std::min(rowsPerStrip, rect.bottom - y);
        const std::size_t samples = std::size_t(rows) * std::size_t(width);
        // The strip buffer's bytes after the strip take the decoder's stray stores.
        const std::size_t spare = std::size_t(m_rowBufSize) - samples * std::size_t(m_sampleSize);
        m_rle->decode(samples, m_rowBuf.get(), *m_reader, spare);
        if (!m_canvas->PutPixels(m_rowBuf.get(), rect.left, y, width, rows, stride)) RaiseInvalidRect(rect);
        m_canvas->AddDirtyRect(RECT{rect.left, y, rect.right, y + rows});
    }
}

bool ZipDec::StripBufferFits() const {
    // The larger size counts, because decoding writes m_sampleSize bytes a pixel while PutPixels
    // is given a stride in canvas pixels.
    const std::int64_t pixelBytes = std::max(m_sampleSize, m_canvas->layout().bytesPerPixel);
    return m_rle && m_rle->hasDecoder() && std::int64_t{m_rowBufSize} >= STRIP_PIXELS * pixelBytes;
}
