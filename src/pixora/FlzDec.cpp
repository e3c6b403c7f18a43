#include "pixora/FlzDec.h"

#include "pixora/Canvas.h"
#include "pixora/refuse_data.h"
#include "utils/little_endian.h"

Flz2Dec::Flz2Dec() {
    PX_TRACE_SCOPE("Flz2Dec::Flz2Dec");
    m_encoding = 'R';
}

Flz2Dec::~Flz2Dec() {
    PX_TRACE_SCOPE("Flz2Dec::~Flz2Dec");
    PX_LOG(ns17::LOG_D, "decoder deleted");
}

void Flz2Dec::SetRleFunc(std::int32_t, std::int32_t) {
    PX_TRACE_SCOPE("Flz2Dec::SetRleFunc");
}

void Flz2Dec::Decode(const UpdateMessage* message) {
    const std::int32_t count = message->count;
    if (count == 0) return;
    std::uint32_t total = 0;  // the statistics' 32 bits, wrapping like them
    for (std::int32_t i = 0; i < count; ++i) DecodeRect(ReadRectHeader(), total);
    ReportStatistics(std::int32_t(total), count);
}

void Flz2Dec::DecodeRect(const RectHeader& rect, std::uint32_t& total) {
    const std::int32_t width = rect.right - rect.left;
    if (width <= 0 || !InsideCanvas(rect)) RaiseInvalidRect(rect);
    const std::size_t rowBytes = std::size_t(m_canvas->layout().bytesPerPixel) * std::size_t(width);

    for (std::int32_t y = rect.top; y < rect.bottom;) {
        std::uint8_t word[4];
        Read(word, sizeof word);
        const std::uint32_t lengthWord = ns17::load32(word);
        const std::size_t pixelBytes = ReadChunk(lengthWord);
        const std::size_t rows = pixelBytes / rowBytes;
        if (rows == 0 || rows > std::size_t(rect.bottom - y)) {
            PX_REFUSE_DATA("chunk of %zu bytes gives %zu rows of %zu bytes, %d left", pixelBytes, rows,
                           rowBytes, rect.bottom - y);
        }
        const std::int32_t chunkRows = std::int32_t(rows);
        if (!m_canvas->PutPixels(m_pixels, rect.left, y, width, chunkRows, std::int32_t(rowBytes))) {
            RaiseInvalidRect(rect);
        }
        total += (lengthWord & ~FLZ2_STORED_CHUNK) + 4;
        m_canvas->AddDirtyRect(RECT{rect.left, y, rect.right, y + chunkRows});
        y += chunkRows;
    }
}

std::size_t Flz2Dec::ReadChunk(std::uint32_t lengthWord) {
    const std::uint32_t length = lengthWord & ~FLZ2_STORED_CHUNK;
    const bool stored = lengthWord & FLZ2_STORED_CHUNK;
    if (length > (stored ? sizeof m_pixels : sizeof m_zipData)) {
        PX_REFUSE_DATA("chunk length %u too long", length);
    }
    if (stored) {
        Read(m_pixels, std::int32_t(length));
        return length;
    }
    Read(m_zipData, std::int32_t(length));
    const std::int32_t produced =
        flzB_decompress(m_table, m_zipData, length, m_pixels, sizeof m_pixels);
    if (produced == FLZB_CORRUPT) PX_REFUSE_DATA("corrupt FLZ2 block of %u bytes", length);
    return std::size_t(produced);
}
