#include "pixora/TightDec.h"

#include <limits>
#include <utility>

#include "pixora/Canvas.h"
#include "pixora/process_settings.h"
#include "pixora/refuse_data.h"
#include "utils/allocation.h"
#include "utils/exception_guard.h"
#include "utils/little_endian.h"

namespace {

constexpr std::int32_t INITIAL_BUFFER_SIZE = 32768;
constexpr std::uint8_t TABLE_BLOCK = 0x01;  // header parameter flag
constexpr std::int64_t MAX_BUFFER_SIZE = std::numeric_limits<std::int32_t>::max();

// The largest table segments an image may carry itself: four quantisation
// tables of 16-bit entries and eight Huffman tables of 256 symbols, each in a
// segment of its own.
constexpr std::int64_t TABLE_SEGMENT_BYTES = 4 * (4 + 1 + 128) + 8 * (4 + 1 + 16 + 256);

// The longest JPEG image of width x height pixels: libjpeg-turbo's worst case
// at 4:4:4 (tjBufSize: whole 8 x 8 blocks, 6 bytes a pixel, 2048 for the
// headers) and the table segments. A longer length is no image of the rectangle.
std::int64_t maxImageLength(std::int32_t width, std::int32_t height) {
    const std::int64_t blocksWide = (std::int64_t{width} + 7) / 8;
    const std::int64_t blocksHigh = (std::int64_t{height} + 7) / 8;
    return blocksWide * blocksHigh * 64 * 6 + 2048 + TABLE_SEGMENT_BYTES;
}

enum class Fill { Zero, None };

// Grows a buffer to hold `need` bytes (at most 32-bit) after `slack` bytes
// that place its start. The row buffer's new bytes are zero: a rectangle whose
// image fails is drawn from it as it stands. False, with the buffer as it was,
// when the memory cannot be had: a length from the message must not end
// decoding with anything but a failure code.
[[nodiscard]] bool growBuffer(std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& size, std::int64_t need,
                              Fill fill, std::size_t slack = 0) {
    if (size >= need) return true;
    const std::size_t bytes = std::size_t(need) + slack;
    std::unique_ptr<std::uint8_t[]> grown = fill == Fill::Zero ? ns17::allocateZeroedArray<std::uint8_t>(bytes)
                                                               : ns17::allocateArray<std::uint8_t>(bytes);
    if (!grown) return false;
    buffer = std::move(grown);
    size = std::int32_t(need);
    return true;
}

}  // namespace

TightDec::TightDec()
    : m_jpegData(ns17::allocateZeroedArray<std::uint8_t>(INITIAL_BUFFER_SIZE)),
      m_outRows(ns17::allocateZeroedArray<std::uint8_t>(INITIAL_BUFFER_SIZE + ROW_START_SLACK)) {
    PX_TRACE_SCOPE("TightDec::TightDec");
    m_encoding = 'T';
    if (m_jpegData && m_outRows) {
        m_jpegDataSize = INITIAL_BUFFER_SIZE;
        m_outRowsSize = INITIAL_BUFFER_SIZE;
    }
}

std::int32_t TightDec::CreateBuffer(std::int32_t) { return m_outRowsSize != 0 ? 1 : 0; }

TightDec::~TightDec() {
    PX_TRACE_SCOPE("TightDec::~TightDec");
    PX_LOG(ns17::LOG_D, "decoder deleted");
}

void TightDec::Decode(const UpdateMessage* message) {
    const std::int32_t count = message->count;
    if (count == 0) return;
    if (message->param & TABLE_BLOCK)
        DecodeTables(count);
    else
        DecodeRectangles(count);
}

void TightDec::DecodeTables(std::int32_t length) {
    if (!growBuffer(m_jpegData, m_jpegDataSize, length, Fill::None)) {
        PX_REFUSE_DATA("Invalid table block length=%d", length);
    }
    Read(m_jpegData.get(), length);
    m_jpeg.LoadTables(m_jpegData.get(), std::size_t(length));
    // A table block is no rectangle: the count of the last message stays.
    if (DecodeStatistics* const statistics = s_decodeStatistics; statistics != nullptr) statistics->bytes = length;
}

void TightDec::DecodeRectangles(std::int32_t count) {
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const RectHeader rect = ReadRectHeader();
        if (!InsideCanvas(rect)) RaiseInvalidRect(rect);
        const std::int32_t width = rect.right - rect.left;
        const std::int32_t height = rect.bottom - rect.top;

        std::uint8_t lengthField[4];
        Read(lengthField, sizeof lengthField);
        const std::int32_t length = ns17::load32<std::int32_t>(lengthField);
        const std::int64_t dataNeed = std::int64_t{length} + 4 * std::int64_t{width};
        if (length < 0 || length > maxImageLength(width, height) || dataNeed > MAX_BUFFER_SIZE ||
            !growBuffer(m_jpegData, m_jpegDataSize, dataNeed, Fill::None)) {
            PX_REFUSE_DATA("Invalid jpeg length=%d", length);
        }
        Read(m_jpegData.get(), length);
        total += std::int64_t{length} + 12;

        const std::int32_t bytesPerPixel = m_canvas->layout().bytesPerPixel;
        const std::int64_t rowsNeed = std::int64_t{bytesPerPixel} * width * height;
        if (rowsNeed > MAX_BUFFER_SIZE || !growBuffer(m_outRows, m_outRowsSize, rowsNeed, Fill::Zero, ROW_START_SLACK))
            RaiseInvalidRect(rect);
        const std::int32_t stride = bytesPerPixel * width;
        std::uint8_t* const rows = cachedRowsStart(m_outRows.get());
        DecodeJpeg(m_jpegData.get(), length, rows, width, height, bytesPerPixel);
        // Drawn also when the image failed: the rectangle lies within the canvas.
        (void)m_canvas->PutPixels(rows, rect.left, rect.top, width, height, stride);
        m_canvas->AddDirtyRect(RECT{rect.left, rect.top, rect.right, rect.bottom});
    }
    ReportStatistics(std::int32_t(total), count);
}
