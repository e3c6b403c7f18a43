// The rectangle decoder of encoding 'Z'. Everything a message carries comes
// inflated through the payload reader: for each rectangle its RectHeader, then
// width x height run-length coded samples of the view's pixel size, row by row.
// Pixels are decoded and drawn in strips of at most STRIP_PIXELS, each strip
// one PutPixels and one dirty rectangle. A run may go on past a strip, a
// rectangle or a message; its rest waits in m_rle.
//
// A rectangle must be an area of the canvas between 1 and STRIP_PIXELS wide;
// any other is refused with PIXORA_E_INVALID_DATA once its header is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pixora/Decoder.h"
#include "pixora/rleDec.h"

class ZipDec : public Decoder {
public:
    static constexpr std::int32_t STRIP_PIXELS = 0x4000;

    ZipDec();
    ~ZipDec() override;

    using Decoder::Decode;
    void Decode(const UpdateMessage* message) override;
    // Sizes the strip buffer for the view depth: 0 for depths outside 1 to 16,
    // which have no run-length form, or when the allocation fails.
    std::int32_t CreateBuffer(std::int32_t bitDepth) override;
    // Samples of (view depth + 7) / 8 bytes; drops any pending run.
    void SetRleFunc(std::int32_t hostBitDepth, std::int32_t viewBitDepth) override;
    void DropPendingRun() override;
    bool HasPendingRun() const override;

    std::int32_t rowBufSize() const { return m_rowBufSize; }
    std::int32_t sampleSize() const { return m_sampleSize; }

private:
    void DecodeRect(const RectHeader& rect);
    // The strip buffer holds a whole strip both as samples and as canvas pixels.
    bool StripBufferFits() const;

    // The strip buffer, apart from m_buffer so that a copy-rectangle list
    // growing m_buffer leaves it in place.
    std::unique_ptr<std::uint8_t[]> m_rowBuf;
    std::int32_t m_rowBufSize = 0;
    // Held in place: choosing the sample size allocates nothing.
    std::optional<RleDec> m_rle;
    std::int32_t m_sampleSize = 0;
};
