#include "sender/tight_encoder.h"

#include <cstdlib>

namespace sender {

namespace {

std::size_t padded(int n, int unit) { return (std::size_t(n) + unit - 1) / unit * unit; }

// Worst case of a baseline image: 6 bytes per padded pixel plus the headers,
// so the memory destination never has to grow its buffer.
std::size_t imageCapacity(int width, int height) { return padded(width, 16) * padded(height, 16) * 6 + 2048; }

}  // namespace

TightEncoder::TightEncoder(int quality) : m_quality(quality) {
    m_jpeg.err = jpeg_std_error(&m_jerr);
    m_jerr.error_exit = ErrorExit;
    m_jerr.output_message = OutputMessage;
    m_jpeg.client_data = &m_jump;
    CallLibrary([&] { jpeg_create_compress(&m_jpeg); });
}

TightEncoder::~TightEncoder() { jpeg_destroy_compress(&m_jpeg); }

// error_exit must not return; longjmp is the only way back across libjpeg's C
// frames. The frames it skips (the library and the lambdas) own no C++ objects.
void TightEncoder::ErrorExit(j_common_ptr common) {
    std::longjmp(*static_cast<std::jmp_buf*>(common->client_data), 1);
}

// Warnings of a well-formed image carry nothing the sender acts on.
void TightEncoder::OutputMessage(j_common_ptr) {}

template <class Body>
bool TightEncoder::CallLibrary(Body&& body) {
    if (setjmp(m_jump)) {
        jpeg_abort_compress(&m_jpeg);
        return false;
    }
    body();
    return true;
}

std::vector<std::uint8_t> TightEncoder::TakeOutput() {
    std::vector<std::uint8_t> out(m_out, m_out + m_outSize);
    if (m_out != m_buffer.data()) std::free(m_out);
    m_out = nullptr;
    m_outSize = 0;
    return out;
}

std::vector<std::uint8_t> TightEncoder::Tables() {
    m_buffer.resize(4096);
    m_out = m_buffer.data();
    m_outSize = m_buffer.size();
    const bool ok = CallLibrary([&] {
        m_jpeg.in_color_space = JCS_RGB;
        m_jpeg.input_components = 3;
        jpeg_set_defaults(&m_jpeg);
        jpeg_set_quality(&m_jpeg, m_quality, TRUE);
        jpeg_mem_dest(&m_jpeg, &m_out, &m_outSize);
        // Tables written before count as sent; the block must hold them all.
        jpeg_suppress_tables(&m_jpeg, FALSE);
        jpeg_write_tables(&m_jpeg);
    });
    std::vector<std::uint8_t> out = TakeOutput();
    if (!ok) out.clear();
    return out;
}

std::vector<std::uint8_t> TightEncoder::Image(const std::uint8_t* pixels, int width, int height, int stride,
                                              int bytesPerPixel, bool withTables) {
    if (pixels == nullptr || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        stride < width * bytesPerPixel)
        return {};
    std::vector<JSAMPROW> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<JSAMPROW>(pixels + std::size_t(y) * stride);

    m_buffer.resize(imageCapacity(width, height));
    m_out = m_buffer.data();
    m_outSize = m_buffer.size();
    const bool ok = CallLibrary([&] {
        m_jpeg.image_width = JDIMENSION(width);
        m_jpeg.image_height = JDIMENSION(height);
        m_jpeg.in_color_space = bytesPerPixel == 4 ? JCS_EXT_RGBX : JCS_RGB;
        m_jpeg.input_components = bytesPerPixel;
        jpeg_set_defaults(&m_jpeg);
        jpeg_set_quality(&m_jpeg, m_quality, TRUE);
        jpeg_mem_dest(&m_jpeg, &m_out, &m_outSize);
        // The defaults mark every table unsent; suppressing them again leaves
        // them out of the datastream.
        if (!withTables) jpeg_suppress_tables(&m_jpeg, TRUE);
        jpeg_start_compress(&m_jpeg, withTables ? TRUE : FALSE);
        while (m_jpeg.next_scanline < m_jpeg.image_height)
            jpeg_write_scanlines(&m_jpeg, rows.data() + m_jpeg.next_scanline,
                                 m_jpeg.image_height - m_jpeg.next_scanline);
        jpeg_finish_compress(&m_jpeg);
    });
    std::vector<std::uint8_t> out = TakeOutput();
    if (!ok) out.clear();
    return out;
}

}  // namespace sender
