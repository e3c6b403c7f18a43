// The rectangle decoder of encoding 'R'. For each rectangle of a message: its
// RectHeader, then chunks of whole rows until the rectangle's bottom. A chunk
// is a 32-bit little-endian length word (bit 31 set: the rows are stored
// plainly; bits 0 to 30: the data length L) and L bytes of rows or one FLZ2
// block. Each chunk is one PutPixels and one dirty rectangle; bytes past its
// last whole row are ignored.
//
// A rectangle must be an area of the canvas at least one pixel wide, or none
// of its chunks is read. A chunk longer than its buffer is refused before it
// is read; a block that is corrupt or would decompress past FLZB_MAX_OUTPUT,
// and a chunk that gives no whole row or more rows than the rectangle has
// left, before it is drawn. Each raises PIXORA_E_INVALID_DATA after its line;
// rows drawn before stay drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flz010/flzB.h"
#include "pixora/Decoder.h"

class Flz2Dec : public Decoder {
public:
    Flz2Dec();
    ~Flz2Dec() override;

    using Decoder::Decode;
    void Decode(const UpdateMessage* message) override;
    void SetRleFunc(std::int32_t hostBitDepth, std::int32_t viewBitDepth) override;

private:
    void DecodeRect(const RectHeader& rect, std::uint32_t& total);
    // Reads one chunk into m_pixels; returns its pixel bytes.
    std::size_t ReadChunk(std::uint32_t lengthWord);

    std::uint8_t m_zipData[FLZB_MAX_BLOCK];
    std::uint8_t m_pixels[FLZB_MAX_OUTPUT];
    // The decoder's own table, so that decoders never share one.
    FlzHashTable m_table;
};
