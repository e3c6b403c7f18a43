// The JPEG decompressor of a Tight decoder: one libjpeg object that lives as
// long as the decoder, so that the tables of a table block serve every later
// abbreviated image.
//
// Data is handed over as whole chunks in memory; the library never reads
// outside the chunk given. When it wants more bytes than the chunk holds, or
// to skip past its end, the source is marked corrupt and an end-of-image
// marker is all it gets. A fatal library error (corrupt markers, a missing
// table, a call in the wrong state) is logged at level 4 with the library's
// message, and every failure leaves the object ready for the next header,
// with the tables it holds.
//
// The library's memory for one image (about 7 blocks of its own allocator
// for an image of 64x64, 20 KB) comes from an arena the object keeps: after
// the first images of a size nothing is allocated per image, and each image
// finds its pieces at the places the last one had.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "pixora/image_arena.h"

// libjpeg-turbo's SIMD colour conversion writes a row that starts on a 16- or
// 32-byte boundary with non-temporal stores, which pass the cache by, while a
// rectangle's rows are read again at once to be drawn: a row buffer that
// starts one byte past a 32-byte boundary keeps every row of an even stride
// off both boundaries, so the rows are written into the cache. Such a buffer
// needs ROW_START_SLACK bytes beyond its rows.
inline constexpr std::size_t ROW_START_SLACK = 31;
inline std::uint8_t* cachedRowsStart(std::uint8_t* allocation) {
    constexpr std::uintptr_t boundary = 32;
    const std::uintptr_t past = reinterpret_cast<std::uintptr_t>(allocation) % boundary;
    return allocation + (boundary + 1 - past) % boundary;
}

class TightJpeg {
public:
    TightJpeg();
    ~TightJpeg();
    TightJpeg(const TightJpeg&) = delete;
    TightJpeg& operator=(const TightJpeg&) = delete;

    // Loads the tables of a tables-only datastream. A datastream that
    // holds an image leaves its tables loaded and the image unread: false.
    bool LoadTables(const std::uint8_t* data, std::size_t length);

    // Reads an image header and chooses the output for canvas pixels of
    // bytesPerPixel bytes: the library's default, or its 4-byte extended
    // form of the same order for 4. The output size is then known.
    bool ReadHeader(const std::uint8_t* data, std::size_t length, int bytesPerPixel);
    JDIMENSION OutputWidth() const { return m_jpeg.output_width; }
    JDIMENSION OutputHeight() const { return m_jpeg.output_height; }
    int OutputComponents() const { return m_jpeg.output_components; }

    // After ReadHeader: start, read every row into rows[0 .. OutputHeight),
    // finish. ReadRows stops after the call in which the source ran dry and
    // fails. A failed step has already abandoned the image.
    bool Start();
    bool ReadRows(JSAMPARRAY rows);
    bool Finish();

    // Drops the image in progress; the tables stay.
    void Abandon();

    bool SourceCorrupt() const { return m_srcCorrupt; }

    // Blocks the image arena holds.
    std::size_t ImageArenaBlocks() const { return m_imageArena.blocks(); }
    std::size_t ImageArenaBytes() const { return m_imageArena.bytes(); }

private:
    static TightJpeg& Of(j_common_ptr common);
    void TakeImagePool();
    static void* AllocSmall(j_common_ptr common, int pool, std::size_t bytes);
    static void* AllocLarge(j_common_ptr common, int pool, std::size_t bytes);
    static JSAMPARRAY AllocSampleRows(j_common_ptr common, int pool, JDIMENSION samplesPerRow, JDIMENSION rows);
    static JBLOCKARRAY AllocBlockRows(j_common_ptr common, int pool, JDIMENSION blocksPerRow, JDIMENSION rows);
    static void FreePool(j_common_ptr common, int pool);
    static void* FromArena(j_common_ptr common, std::size_t bytes);
    static void ErrorExit(j_common_ptr common);
    static void OutputMessage(j_common_ptr common);
    static void InitSource(j_decompress_ptr cinfo);
    static boolean FillInputBuffer(j_decompress_ptr cinfo);
    static void SkipInputData(j_decompress_ptr cinfo, long count);
    static void TermSource(j_decompress_ptr cinfo);

    template <class Body>
    bool CallLibrary(Body&& body);
    void SetSource(const std::uint8_t* data, std::size_t length);

    jpeg_decompress_struct m_jpeg;
    jpeg_error_mgr m_jerr;
    jpeg_source_mgr m_src;
    bool m_srcCorrupt = false;
    ImageArena m_imageArena;
    // The library's own allocator, which keeps its permanent pool.
    jpeg_memory_mgr m_libraryMemory{};
    std::jmp_buf m_jump;
};
