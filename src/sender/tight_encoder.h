// The remote host's Tight encoder: JPEG table blocks and abbreviated images
// through libjpeg. The images carry no tables; a decoder needs the table block
// of the same quality first. One encoder keeps one compression object.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace sender {

class TightEncoder {
public:
    explicit TightEncoder(int quality);
    ~TightEncoder();
    TightEncoder(const TightEncoder&) = delete;
    TightEncoder& operator=(const TightEncoder&) = delete;

    // The quantisation and Huffman tables of every image of this encoder, as
    // a tables-only datastream (SOI, DQT, DHT, EOI). Empty on failure.
    std::vector<std::uint8_t> Tables();

    // One image of width x height canvas pixels, rows `stride` bytes apart.
    // Pixels have 3 or 4 bytes; bytes 0 to 2 become the JPEG's components 1
    // to 3, a fourth byte is ignored. withTables false leaves the tables out.
    // Empty on failure (bad arguments or a library error).
    std::vector<std::uint8_t> Image(const std::uint8_t* pixels, int width, int height, int stride,
                                    int bytesPerPixel, bool withTables = false);

private:
    static void ErrorExit(j_common_ptr common);
    static void OutputMessage(j_common_ptr common);
    template <class Body>
    bool CallLibrary(Body&& body);
    std::vector<std::uint8_t> TakeOutput();

    jpeg_compress_struct m_jpeg;
    jpeg_error_mgr m_jerr;
    std::jmp_buf m_jump;
    int m_quality;
    std::vector<std::uint8_t> m_buffer;  // the memory destination, sized for the worst case
    unsigned char* m_out = nullptr;
    unsigned long m_outSize = 0;
};

}  // namespace sender
