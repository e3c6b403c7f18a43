// The rectangle decoder of encoding 'T'. Every rectangle is one abbreviated
// JPEG image of exactly its size; the tables come in separate table blocks,
// which serve every later image until the next block.
//
// Message data is checked before it is used: a rectangle must lie within the
// canvas and a length must be one an image of the rectangle can have, with
// memory for its buffer, or the message raises the invalid-data code. An image that does not fit its rectangle (size, or the
// canvas's bytes per pixel) or that the library cannot decode is logged and
// abandoned, the rectangle is drawn from the row buffer as it stands, and
// decoding goes on with the tables kept. Nothing is read or written outside
// the buffers and the canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixora/Decoder.h"
#include "pixora/tight_jpeg.h"
#include "utils/allocation.h"
#include "utils/logger.h"

class TightDec : public Decoder {
public:
    TightDec();
    ~TightDec() override;

    using Decoder::Decode;
    void Decode(const UpdateMessage* message) override;
    // 0 when the buffers could not be allocated with the decoder.
    std::int32_t CreateBuffer(std::int32_t bitDepth) override;

    // Decodes one image of `length` bytes into `rows` rows of `width` pixels of
    // bytesPerPixel bytes, written back to back from output. False when the
    // image does not have that size and form, or fails to decode; the rows not
    // decoded keep their bytes.
    bool DecodeJpeg(const std::uint8_t* data, std::int32_t length, std::uint8_t* output, std::int32_t width,
                    std::int32_t rows, std::int32_t bytesPerPixel);

    std::int32_t jpegDataSize() const { return m_jpegDataSize; }
    std::int32_t outRowsSize() const { return m_outRowsSize; }
    const TightJpeg& jpeg() const { return m_jpeg; }

private:
    void DecodeTables(std::int32_t length);
    void DecodeRectangles(std::int32_t count);

    // The decompressor and its tables live as long as the decoder.
    TightJpeg m_jpeg;
    // Buffers that only grow: one table block or image, and the decoded rows
    // (from cachedRowsStart of the allocation).
    std::int32_t m_jpegDataSize = 0;
    std::unique_ptr<std::uint8_t[]> m_jpegData;
    std::int32_t m_outRowsSize = 0;
    std::unique_ptr<std::uint8_t[]> m_outRows;
    // Row addresses handed to the library, as many as the tallest rectangle.
    std::vector<JSAMPROW> m_jpegRowTable;
};

inline bool TightDec::DecodeJpeg(const std::uint8_t* data, std::int32_t length, std::uint8_t* output,
                                 std::int32_t width, std::int32_t rows, std::int32_t bytesPerPixel) {
    if (!m_jpeg.ReadHeader(data, std::size_t(length), bytesPerPixel)) return false;
    if (m_jpeg.OutputHeight() != JDIMENSION(rows) || m_jpeg.OutputWidth() != JDIMENSION(width) ||
        m_jpeg.OutputComponents() != bytesPerPixel) {
        PX_LOG(ns17::LOG_E, "crashed data");
        m_jpeg.Abandon();
        return false;
    }
    if (m_jpegRowTable.size() < std::size_t(rows) && !ns17::tryResize(m_jpegRowTable, std::size_t(rows))) {
        PX_LOG(ns17::LOG_E, "no memory for %d row addresses", rows);
        m_jpeg.Abandon();
        return false;
    }
    const std::size_t stride = std::size_t(width) * std::size_t(bytesPerPixel);
    for (std::int32_t i = 0; i < rows; ++i) m_jpegRowTable[std::size_t(i)] = output + std::size_t(i) * stride;
    return m_jpeg.Start() && m_jpeg.ReadRows(m_jpegRowTable.data()) && m_jpeg.Finish();
}
