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
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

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

private:
    static TightJpeg& Of(j_common_ptr common);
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
    std::jmp_buf m_jump;
};
