// The limit of a replayed frame: the sum of the limits of the work its
// messages and its paint do, each the limit its own bench measures it
// against. Copy rectangles: memmove of the same row segments; tile hits and
// adds: row copies of their areas; 'X': memcpy of the frame; 'R': LZ4
// decompressing the same chunks (stored chunks copied); 'Z': zlib inflating
// the same chunks; 'T': tjDecompress2 of the same images; the paint: memcpy
// of the window rows the paint cycle is given. Worked out once from the
// session's records and from the region each frame leaves invalid, then
// done frame after frame into two buffers of the window's size, as the
// library's canvas and window are two.
#pragma once

#include <lz4.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "flz010/flzB.h"
#include "sender/session.h"
#include "sender/tight_message.h"

namespace pxbench {

class FrameLimits {
public:
    FrameLimits(int width, int height, int bytesPerPixel)
        : m_width(width), m_bytesPerPixel(bytesPerPixel), m_canvas(std::size_t(width) * height * 4),
          m_window(m_canvas.size()), m_scratch(FLZB_MAX_OUTPUT),
          m_jpegOut(std::size_t(width) * height * 3), m_jpeg(tjInitDecompress()) {
        if (m_jpeg == nullptr || inflateInit2(&m_inflater, -15) != Z_OK) throw std::runtime_error("no decoder");
    }
    ~FrameLimits() {
        inflateEnd(&m_inflater);
        if (m_jpeg != nullptr) tjDestroy(m_jpeg);
    }
    FrameLimits(const FrameLimits&) = delete;
    FrameLimits& operator=(const FrameLimits&) = delete;

    // The work of one record, in the next frame.
    void add(const sender::Session& session, const sender::SessionRecord& record, char encoding) {
        const std::span<const std::uint8_t> payload = session.payloadOf(record);
        MessageHeader header;
        if (record.message.size() < sizeof header) return;
        std::memcpy(&header, record.message.data(), sizeof header);
        Frame& frame = current();
        switch (record.kind) {
        case sender::RecordKind::CopyRect: addCopies(frame, header, payload); return;
        case sender::RecordKind::TileCache: addTiles(frame, header, payload); return;
        case sender::RecordKind::Update: addUpdate(frame, header, payload, encoding); return;
        default: return;
        }
    }
    // The rectangles the paint cycle of the frame is given, then the frame ends.
    void endFrame(const std::vector<RECT>& painted) {
        Frame& frame = current();
        for (const RECT& r : painted) {
            for (LONG y = r.top; y < r.bottom; ++y) {
                frame.paintRows.push_back({(std::size_t(y) * m_width + r.left) * 4, std::size_t(r.right - r.left) * 4});
            }
        }
        m_open = false;
    }

    // Every frame's work once; the inflater starts afresh, as a new screen decoder's does.
    void run() {
        inflateReset(&m_inflater);
        for (const Frame& frame : m_frames) {
            const std::size_t down = frame.shift;
            for (const Segment& s : frame.moves) std::memmove(&m_canvas[s.at], &m_canvas[s.at + down], s.bytes);
            for (const TileRow& row : frame.tileRows) std::memcpy(&m_scratch[row.store], &m_canvas[row.at], row.bytes);
            for (const View& b : frame.copied) std::memcpy(m_canvas.data(), b.data(), std::min(b.size(), m_canvas.size()));
            for (const Bytes& b : frame.lz4) {
                LZ4_decompress_safe(reinterpret_cast<const char*>(b.data()), reinterpret_cast<char*>(m_scratch.data()),
                                    int(b.size()), int(m_scratch.size()));
            }
            for (const View& b : frame.deflated) inflateChunk(b);
            for (const Image& image : frame.images) {
                tjDecompress2(m_jpeg, image.jpeg.data(), image.jpeg.size(), m_jpegOut.data(), image.width,
                              image.width * 3, image.height, TJPF_RGB, 0);
            }
            for (const Segment& s : frame.paintRows) std::memcpy(&m_window[s.at], &m_canvas[s.at], s.bytes);
        }
    }

private:
    using Bytes = std::vector<std::uint8_t>;
    // Bytes of the session's payload, read where the library reads them.
    using View = std::span<const std::uint8_t>;
    struct Segment {
        std::size_t at;
        std::size_t bytes;
    };
    struct TileRow {
        std::size_t at;
        std::size_t store;  // in the tile's own rows
        std::size_t bytes;
    };
    struct Image {
        View jpeg;
        int width;
        int height;
    };
    struct Frame {
        std::size_t shift = 0;        // bytes from a moved row to its source
        std::vector<Segment> moves;   // copy rectangles' rows (scrolls up only)
        std::vector<TileRow> tileRows;  // tile hits' and adds' rows
        std::vector<View> copied;     // 'X' frames and stored 'R' chunks
        std::vector<Bytes> lz4;       // 'R' chunks compressed by LZ4
        std::vector<View> deflated;   // 'Z' chunks
        std::vector<Image> images;    // 'T' images
        std::vector<Segment> paintRows;
    };

    Frame& current() {
        if (!m_open) m_frames.emplace_back();
        m_open = true;
        return m_frames.back();
    }

    static RectHeader rectAt(const std::uint8_t* p) {
        std::int16_t v[4];
        std::memcpy(v, p, sizeof v);
        return {v[0], v[1], v[2], v[3]};
    }

    std::size_t at(int x, int y) const { return (std::size_t(y) * m_width + x) * m_bytesPerPixel; }

    void addArea(std::vector<Segment>& to, const RectHeader& r) {
        for (int y = r.top; y < r.bottom; ++y) to.push_back({at(r.left, y), std::size_t(r.right - r.left) * m_bytesPerPixel});
    }

    void addCopies(Frame& frame, const MessageHeader& header, std::span<const std::uint8_t> payload) {
        std::int16_t dx, dy;
        std::memcpy(&dx, payload.data(), 2);
        std::memcpy(&dy, payload.data() + 2, 2);
        if (dx != 0 || dy > 0) throw std::runtime_error("the demo scrolls only up");
        frame.shift = std::size_t(-dy) * m_width * m_bytesPerPixel;
        for (int i = 0; i < header.count; ++i) addArea(frame.moves, rectAt(payload.data() + 4 + 8 * i));
    }

    void addTiles(Frame& frame, const MessageHeader& header, std::span<const std::uint8_t> payload) {
        for (int i = 0; i < header.count; ++i) {
            TileRecord record;
            std::memcpy(&record, payload.data() + sizeof record * std::size_t(i), sizeof record);
            const std::size_t bytes = std::size_t(record.w) * m_bytesPerPixel;
            if (bytes * record.h > m_scratch.size()) throw std::runtime_error("tile larger than the store's rows");
            for (int y = 0; y < record.h; ++y) {
                frame.tileRows.push_back({at(record.x, record.y + y), std::size_t(y) * bytes, bytes});
            }
        }
    }

    void addUpdate(Frame& frame, const MessageHeader& header, std::span<const std::uint8_t> payload, char encoding) {
        switch (encoding) {
        case 'X': frame.copied.push_back(payload); return;
        case 'R': addFlz2(frame, header, payload); return;
        case 'Z':
            for (std::size_t i = 0; i + 2 <= payload.size();) {
                const std::size_t length = payload[i] | std::size_t(payload[i + 1]) << 8;
                frame.deflated.push_back(payload.subspan(i + 2, length));
                i += 2 + length;
            }
            return;
        case 'T': addTight(frame, header, payload); return;
        default: return;
        }
    }

    void addFlz2(Frame& frame, const MessageHeader& header, std::span<const std::uint8_t> payload) {
        std::size_t i = 0;
        for (int n = 0; n < header.count; ++n) {
            const RectHeader rect = rectAt(payload.data() + i);
            i += 8;
            const std::size_t rowBytes = std::size_t(rect.right - rect.left) * m_bytesPerPixel;
            for (std::size_t rows = 0; rows < std::size_t(rect.bottom - rect.top);) {
                std::uint32_t word;
                std::memcpy(&word, payload.data() + i, 4);
                const std::size_t length = word & ~FLZ2_STORED_CHUNK;
                const std::uint8_t* chunk = payload.data() + i + 4;
                i += 4 + length;
                if ((word & FLZ2_STORED_CHUNK) != 0) {
                    frame.copied.push_back(payload.subspan(i - length, length));
                    rows += length / rowBytes;
                    continue;
                }
                const std::int32_t pixels = flzB_decompress(m_table, chunk, length, m_scratch.data(), m_scratch.size());
                if (pixels <= 0) throw std::runtime_error("FLZ2 chunk");
                Bytes lz4(std::size_t(LZ4_compressBound(pixels)));
                lz4.resize(std::size_t(LZ4_compress_default(reinterpret_cast<const char*>(m_scratch.data()),
                                                            reinterpret_cast<char*>(lz4.data()), pixels, int(lz4.size()))));
                frame.lz4.push_back(std::move(lz4));
                rows += std::size_t(pixels) / rowBytes;
            }
        }
    }

    void addTight(Frame& frame, const MessageHeader& header, std::span<const std::uint8_t> payload) {
        if ((header.param & sender::TIGHT_TABLE_BLOCK) != 0) {
            int width, height, subsampling, colourspace;
            Bytes tables(payload.begin(), payload.end());
            if (tjDecompressHeader3(m_jpeg, tables.data(), tables.size(), &width, &height, &subsampling, &colourspace)) {
                throw std::runtime_error("tables");
            }
            return;
        }
        for (std::size_t i = 0; i < payload.size();) {
            const RectHeader rect = rectAt(payload.data() + i);
            std::uint32_t length;
            std::memcpy(&length, payload.data() + i + 8, 4);
            frame.images.push_back({payload.subspan(i + 12, length), rect.right - rect.left, rect.bottom - rect.top});
            i += 12 + length;
        }
    }

    void inflateChunk(View chunk) {
        m_inflater.next_in = const_cast<Bytef*>(chunk.data());
        m_inflater.avail_in = uInt(chunk.size());
        while (m_inflater.avail_in > 0) {
            m_inflater.next_out = m_scratch.data();
            m_inflater.avail_out = uInt(m_scratch.size());
            if (inflate(&m_inflater, Z_SYNC_FLUSH) != Z_OK) break;
        }
    }

    int m_width;
    int m_bytesPerPixel;
    // Of the window's size: the paint's rows are taken from it as 32-bit pixels.
    Bytes m_canvas;
    Bytes m_window;
    Bytes m_scratch;
    Bytes m_jpegOut;
    tjhandle m_jpeg;
    z_stream m_inflater{};
    FlzHashTable m_table;
    std::vector<Frame> m_frames;
    bool m_open = false;  // the last frame takes records
};

}  // namespace pxbench
