// Cursor shape records: a 12-byte header, then the monochrome masks or the
// colour rows, colour table and AND mask of one cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32.h"

namespace cursor {

struct CursorShapeRecord {
    std::uint16_t length;        // data bytes after the header
    std::uint8_t slot;
    std::uint8_t bitsPerPixel;   // 0: monochrome
    std::uint8_t hotspotX;
    std::uint8_t hotspotY;
    std::uint8_t width;
    std::uint8_t height;         // monochrome: AND and XOR rows together
    std::uint16_t colorCount;
    std::uint8_t bottomUp;
    std::uint8_t compression;    // of the colour rows, as in a BITMAPINFOHEADER
};
static_assert(sizeof(CursorShapeRecord) == 12);
static_assert(offsetof(CursorShapeRecord, slot) == 2);
static_assert(offsetof(CursorShapeRecord, bitsPerPixel) == 3);
static_assert(offsetof(CursorShapeRecord, hotspotX) == 4);
static_assert(offsetof(CursorShapeRecord, hotspotY) == 5);
static_assert(offsetof(CursorShapeRecord, width) == 6);
static_assert(offsetof(CursorShapeRecord, height) == 7);
static_assert(offsetof(CursorShapeRecord, colorCount) == 8);
static_assert(offsetof(CursorShapeRecord, bottomUp) == 10);
static_assert(offsetof(CursorShapeRecord, compression) == 11);

// Reads the header from 12 bytes of a record.
CursorShapeRecord readShapeHeader(const std::uint8_t* p);

// True when the data the header describes lies within its length and, for
// bottom-up monochrome rows, fits the work buffer that reverses them.
bool shapeFitsRecord(const CursorShapeRecord& header);

// Builds a cursor from header.length bytes of data; reads nothing beyond them.
// Null when the shape does not fit its record or the platform refuses it.
HCURSOR CreateCursorFromRecord(const CursorShapeRecord& header, const std::uint8_t* data,
                               HINSTANCE instance);

}  // namespace cursor
