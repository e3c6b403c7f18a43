#include "pixora/tight_jpeg.h"

#include "utils/logger.h"

namespace {

const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

}  // namespace

TightJpeg::TightJpeg() {
    m_jpeg.err = jpeg_std_error(&m_jerr);
    m_jerr.error_exit = ErrorExit;
    m_jerr.output_message = OutputMessage;
    m_jpeg.client_data = this;
    // A failed creation leaves an object in which every later call fails
    // cleanly through the same error path.
    CallLibrary([&] { jpeg_create_decompress(&m_jpeg); });
    m_src.next_input_byte = nullptr;
    m_src.bytes_in_buffer = 0;
    m_src.init_source = InitSource;
    m_src.fill_input_buffer = FillInputBuffer;
    m_src.skip_input_data = SkipInputData;
    m_src.resync_to_restart = jpeg_resync_to_restart;
    m_src.term_source = TermSource;
    m_jpeg.src = &m_src;
}

TightJpeg::~TightJpeg() { jpeg_destroy_decompress(&m_jpeg); }

TightJpeg& TightJpeg::Of(j_common_ptr common) { return *static_cast<TightJpeg*>(common->client_data); }

// error_exit must not return; longjmp is the only way back across libjpeg's C
// frames. The frames it skips (the library and CallLibrary's bodies) own no
// C++ objects.
void TightJpeg::ErrorExit(j_common_ptr common) { std::longjmp(Of(common).m_jump, 1); }

void TightJpeg::OutputMessage(j_common_ptr common) {
    char text[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, text);
    PX_LOG(ns17::LOG_W, "jpeg warning: %s", text);
}

void TightJpeg::InitSource(j_decompress_ptr cinfo) { Of(j_common_ptr(cinfo)).m_srcCorrupt = false; }

boolean TightJpeg::FillInputBuffer(j_decompress_ptr cinfo) {
    Of(j_common_ptr(cinfo)).m_srcCorrupt = true;
    cinfo->src->next_input_byte = END_OF_IMAGE;
    cinfo->src->bytes_in_buffer = sizeof END_OF_IMAGE;
    return TRUE;
}

void TightJpeg::SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr& src = *cinfo->src;
    if (count < 0 || std::size_t(count) > src.bytes_in_buffer) {
        Of(j_common_ptr(cinfo)).m_srcCorrupt = true;
        return;
    }
    src.next_input_byte += count;
    src.bytes_in_buffer -= std::size_t(count);
}

void TightJpeg::TermSource(j_decompress_ptr) {}

template <class Body>
bool TightJpeg::CallLibrary(Body&& body) {
    if (setjmp(m_jump)) {
        char text[JMSG_LENGTH_MAX];
        (*m_jerr.format_message)(j_common_ptr(&m_jpeg), text);
        PX_LOG(ns17::LOG_E, "jpeg error: %s", text);
        Abandon();
        return false;
    }
    body();
    return true;
}

void TightJpeg::SetSource(const std::uint8_t* data, std::size_t length) {
    m_src.next_input_byte = data;
    m_src.bytes_in_buffer = length;
}

void TightJpeg::Abandon() { jpeg_abort_decompress(&m_jpeg); }

bool TightJpeg::LoadTables(const std::uint8_t* data, std::size_t length) {
    SetSource(data, length);
    int result = JPEG_SUSPENDED;
    if (!CallLibrary([&] { result = jpeg_read_header(&m_jpeg, FALSE); })) return false;
    if (result == JPEG_HEADER_TABLES_ONLY) return true;
    Abandon();
    return false;
}

bool TightJpeg::ReadHeader(const std::uint8_t* data, std::size_t length, int bytesPerPixel) {
    SetSource(data, length);
    return CallLibrary([&] {
        jpeg_read_header(&m_jpeg, TRUE);
        if (bytesPerPixel == 4 && m_jpeg.out_color_space == JCS_RGB) m_jpeg.out_color_space = JCS_EXT_RGBX;
        jpeg_calc_output_dimensions(&m_jpeg);
    });
}

bool TightJpeg::Start() {
    return CallLibrary([&] { jpeg_start_decompress(&m_jpeg); });
}

bool TightJpeg::ReadRows(JSAMPARRAY rows) {
    const bool read = CallLibrary([&] {
        while (m_jpeg.output_scanline < m_jpeg.output_height) {
            jpeg_read_scanlines(&m_jpeg, rows + m_jpeg.output_scanline,
                                m_jpeg.output_height - m_jpeg.output_scanline);
            if (m_srcCorrupt) break;
        }
    });
    if (!read) return false;
    if (m_srcCorrupt) {
        Abandon();
        return false;
    }
    return true;
}

bool TightJpeg::Finish() {
    return CallLibrary([&] { jpeg_finish_decompress(&m_jpeg); });
}
