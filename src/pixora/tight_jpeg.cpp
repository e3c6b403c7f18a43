#include "pixora/tight_jpeg.h"

#include <jerror.h>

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
    if (CallLibrary([&] { jpeg_create_decompress(&m_jpeg); })) TakeImagePool();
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

// The library reaches its allocator only through these methods, so the image
// pool's requests can be served from the arena; the permanent pool, and the
// arrays the library makes for itself for multi-scan images, stay with it.
void TightJpeg::TakeImagePool() {
    m_libraryMemory = *m_jpeg.mem;
    m_jpeg.mem->alloc_small = AllocSmall;
    m_jpeg.mem->alloc_large = AllocLarge;
    m_jpeg.mem->alloc_sarray = AllocSampleRows;
    m_jpeg.mem->alloc_barray = AllocBlockRows;
    m_jpeg.mem->free_pool = FreePool;
}

// A piece of the arena or the library's out-of-memory error, which does not
// return.
void* TightJpeg::FromArena(j_common_ptr common, std::size_t bytes) {
    void* piece = Of(common).m_imageArena.allocate(bytes);
    if (piece == nullptr) {
        common->err->msg_code = JERR_OUT_OF_MEMORY;
        common->err->msg_parm.i[0] = 0;
        (*common->err->error_exit)(common);
    }
    return piece;
}

void* TightJpeg::AllocSmall(j_common_ptr common, int pool, std::size_t bytes) {
    if (pool != JPOOL_IMAGE) return Of(common).m_libraryMemory.alloc_small(common, pool, bytes);
    return FromArena(common, bytes);
}

void* TightJpeg::AllocLarge(j_common_ptr common, int pool, std::size_t bytes) {
    if (pool != JPOOL_IMAGE) return Of(common).m_libraryMemory.alloc_large(common, pool, bytes);
    return FromArena(common, bytes);
}

// Rows padded as the library pads its own, to whole multiples of two SIMD
// alignments, which its upsampling and colour kernels may run into.
JSAMPARRAY TightJpeg::AllocSampleRows(j_common_ptr common, int pool, JDIMENSION samplesPerRow,
                                      JDIMENSION rows) {
    if (pool != JPOOL_IMAGE) return Of(common).m_libraryMemory.alloc_sarray(common, pool, samplesPerRow, rows);
    const std::size_t rowBytes = (std::size_t(samplesPerRow) + 2 * ImageArena::ALIGN - 1) / (2 * ImageArena::ALIGN) *
                                 (2 * ImageArena::ALIGN) * sizeof(JSAMPLE);
    auto* table = static_cast<JSAMPARRAY>(FromArena(common, std::size_t(rows) * sizeof(JSAMPROW)));
    auto* samples = static_cast<JSAMPLE*>(FromArena(common, std::size_t(rows) * rowBytes));
    for (JDIMENSION i = 0; i < rows; ++i) table[i] = samples + std::size_t(i) * rowBytes / sizeof(JSAMPLE);
    return table;
}

JBLOCKARRAY TightJpeg::AllocBlockRows(j_common_ptr common, int pool, JDIMENSION blocksPerRow, JDIMENSION rows) {
    if (pool != JPOOL_IMAGE) return Of(common).m_libraryMemory.alloc_barray(common, pool, blocksPerRow, rows);
    auto* table = static_cast<JBLOCKARRAY>(FromArena(common, std::size_t(rows) * sizeof(JBLOCKROW)));
    auto* blocks = static_cast<JBLOCKROW>(FromArena(common, std::size_t(rows) * blocksPerRow * sizeof(JBLOCK)));
    for (JDIMENSION i = 0; i < rows; ++i) table[i] = blocks + std::size_t(i) * blocksPerRow;
    return table;
}

void TightJpeg::FreePool(j_common_ptr common, int pool) {
    TightJpeg& self = Of(common);
    if (pool == JPOOL_IMAGE) self.m_imageArena.reset();
    self.m_libraryMemory.free_pool(common, pool);
}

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
