#include "pixora/Decoder.h"

#include <algorithm>
#include <cstring>

#include "pixora/Canvas.h"
#include "pixora/FlzDec.h"
#include "pixora/TightDec.h"
#include "pixora/ZipDec.h"
#include "pixora/process_settings.h"
#include "pixora/refuse_data.h"
#include "utils/allocation.h"
#include "utils/little_endian.h"

namespace {

constexpr std::int32_t RECT_BYTES = 8;
constexpr std::int32_t COPY_SHIFT_BYTES = 4;

// Bytes 1 to 3 of the header as a signed 24-bit number.
std::int32_t frameLength(const UpdateMessage& message) {
    const std::uint32_t field = std::uint32_t{message.param} | std::uint32_t{message.count} << 8;
    // Shifting up puts bit 23 in the sign position, and the signed shift back copies it down:
    // 0x000210 gives 528, 0xFFFFFF gives -1.
    return static_cast<std::int32_t>(field << 8) >> 8;
}

}  // namespace

RectHeader loadRectHeader(const std::uint8_t* bytes) {
    const auto field = [bytes](int at) { return ns17::load16<std::int16_t>(bytes + at); };
    return {field(0), field(2), field(4), field(6)};
}

// Returns null for an unknown letter and also when allocation fails, so the caller has to test the
// result. The 'R' and 'Z' decoders receive both pixel depths before they are handed out.
std::unique_ptr<Decoder> Decoder::Create(const DecoderOptions& options) {
    PX_TRACE_SCOPE("Decoder::Create");
    switch (options.encoding) {
    case 'R': {
        std::unique_ptr<Flz2Dec> decoder(new (std::nothrow) Flz2Dec);
        if (decoder) decoder->SetRleFunc(options.hostBpp, options.viewBpp);
        return decoder;
    }
    case 'T':
        return std::unique_ptr<TightDec>(new (std::nothrow) TightDec);
    case 'X':
        return std::unique_ptr<Decoder>(new (std::nothrow) Decoder);
    case 'Z': {
        std::unique_ptr<ZipDec> decoder(new (std::nothrow) ZipDec);
        if (decoder) decoder->SetRleFunc(options.hostBpp, options.viewBpp);
        return decoder;
    }
    default:
        return nullptr;
    }
}

Decoder::Decoder() {
    PX_TRACE_SCOPE("Decoder::Decoder");
}

Decoder::~Decoder() {
    PX_TRACE_SCOPE("Decoder::~Decoder");
    PX_LOG(ns17::LOG_D, "decoder deleted(%c)", m_encoding);
}

void Decoder::Decode(const UpdateMessage* message) {
    PX_GUARDED("Decoder::Decode", message, 0, [&] {
        const std::int32_t length = frameLength(*message);
        const std::int64_t pixelBytes =
            m_canvas->HasSurface() ? std::int64_t{m_canvas->layout().stride} * m_canvas->Height() : 0;
        if (length < 0 || length > pixelBytes) PX_REFUSE_DATA("Invalid frame length=%d", length);
        Read(m_canvas->layout().bits, length);
        ReportStatistics(length, 1);
    });
}

void Decoder::Reserved(std::int32_t) {}

std::int32_t Decoder::CreateBuffer(std::int32_t) {
    return 1;
}

void Decoder::SetRleFunc(std::int32_t, std::int32_t) {}

void Decoder::DropPendingRun() {}

bool Decoder::HasPendingRun() const { return false; }

void Decoder::Decode(const CopyRectMessage* message) {
    PX_GUARDED("Decoder::Decode", message, 0, [&] {
        const std::int32_t count = message->count;
        ReadToBuffer(COPY_SHIFT_BYTES + RECT_BYTES * count);
        const std::int16_t dx = ns17::load16<std::int16_t>(m_buffer.get());
        const std::int16_t dy = ns17::load16<std::int16_t>(m_buffer.get() + 2);
        const std::uint8_t* const entries = m_buffer.get() + COPY_SHIFT_BYTES;
        if (!m_copyOrder.prepare(entries, std::size_t(count), dx, dy)) {
            PX_REFUSE_DATA("no memory to order %d copy rectangles", count);
        }

        const auto entry = [&](std::int32_t step) {
            return loadRectHeader(entries + m_copyOrder[std::size_t(step)] * std::size_t{RECT_BYTES});
        };
        const auto copy = [&](const RectHeader& rect) {
            const POINT source{static_cast<std::int16_t>(rect.left - dx),
                               static_cast<std::int16_t>(rect.top - dy)};
            return m_canvas->CopyArea(RECT{rect.left, rect.top, rect.right, rect.bottom}, source);
        };
        RECT dirty{0x7FFF, 0x7FFF, 0, 0};
        const auto addDirty = [&dirty](const RectHeader& rect) {
            dirty.left = std::min<LONG>(dirty.left, rect.left);
            dirty.top = std::min<LONG>(dirty.top, rect.top);
            dirty.right = std::max<LONG>(dirty.right, rect.right);
            dirty.bottom = std::max<LONG>(dirty.bottom, rect.bottom);
        };
        std::int32_t copied = 0;
        while (copied < count) {
            // Under a vertical shift, rectangles side by side in one band (a
            // scroll sent in tiles) read and write columns of their own: one
            // copy of the whole run gives what the copies one by one give,
            // with one blit instead of one a tile.
            RectHeader run = entry(copied);
            std::int32_t end = copied + 1;
            for (; dx == 0 && run.left <= run.right && end < count; ++end) {
                const RectHeader next = entry(end);
                if (next.top != run.top || next.bottom != run.bottom || next.right < next.left) break;
                if (next.left == run.right) {
                    run.right = next.right;
                } else if (next.right == run.left) {
                    run.left = next.left;
                } else {
                    break;
                }
            }
            if (end - copied > 1 && copy(run)) {
                addDirty(run);
                copied = end;
                continue;
            }
            // One by one (a run that leaves the canvas too, so that the copies
            // before the failing rectangle are made and it is the one named).
            for (; copied < end; ++copied) {
                const RectHeader rect = entry(copied);
                if (!copy(rect)) break;
                addDirty(rect);
            }
            if (copied < end) break;
        }
        if (copied > 0) m_canvas->AddDirtyRect(dirty);
        if (copied < count) RaiseInvalidRect(entry(copied));
    });
}

void Decoder::ReadToBuffer(std::int32_t n) {
    if (m_bufferSize < n) {
        // The old block is freed before the new one is requested, and the size is zeroed so that
        // it stays true if allocation fails. The buffer only grows, and earlier contents are lost.
        m_buffer.reset();
        m_bufferSize = 0;
        m_buffer = ns17::allocateArray<std::uint8_t>(std::size_t(n));
        if (!m_buffer) PX_REFUSE_DATA("no memory for a body of %d bytes", n);
        m_bufferSize = n;
    }
    Read(m_buffer.get(), n);
}

RectHeader Decoder::ReadRectHeader() {
    std::uint8_t bytes[RECT_BYTES];
    Read(bytes, RECT_BYTES);
    return loadRectHeader(bytes);
}

bool Decoder::InsideCanvas(const RectHeader& rect) const {
    return m_canvas->Contains(rect.left, rect.top, std::int64_t{rect.right} - rect.left,
                              std::int64_t{rect.bottom} - rect.top);
}

void Decoder::RaiseInvalidRect(const RectHeader& rect) {
    PX_REFUSE_DATA("Invalid rect(%d, %d ~ %d, %d)", rect.left, rect.top, rect.right, rect.bottom);
}

bool Decoder::ReportStatistics(std::int32_t bytes, std::int32_t rectangles) {
    DecodeStatistics* const statistics = s_decodeStatistics;
    if (statistics == nullptr) return false;
    statistics->bytes = bytes;
    statistics->rectangles = rectangles;
    return true;
}
