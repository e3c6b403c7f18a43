#include "sender/deflate_chunker.h"

#include <stdexcept>

namespace sender {
namespace {

constexpr std::uint8_t EMPTY_STORED_BLOCK[] = {0x00, 0x00, 0x00, 0xFF, 0xFF};

}  // namespace

DeflateChunker::DeflateChunker(int level) {
    if (deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
}

DeflateChunker::~DeflateChunker() { deflateEnd(&m_stream); }

void DeflateChunker::reset() { deflateReset(&m_stream); }

std::vector<std::uint8_t> DeflateChunker::deflateMessage(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> compressed(deflateBound(&m_stream, data.size()) + 16);
    m_stream.next_in = const_cast<Bytef*>(data.data());
    m_stream.avail_in = static_cast<uInt>(data.size());
    std::size_t used = 0;
    for (;;) {
        m_stream.next_out = compressed.data() + used;
        m_stream.avail_out = static_cast<uInt>(compressed.size() - used);
        if (deflate(&m_stream, Z_SYNC_FLUSH) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        used = compressed.size() - m_stream.avail_out;
        // A sync flush is complete when deflate leaves output space unused.
        if (m_stream.avail_in == 0 && m_stream.avail_out != 0) break;
        compressed.resize(compressed.size() * 2);
    }
    compressed.resize(used);
    return compressed;
}

void DeflateChunker::addMessage(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    const std::vector<std::uint8_t> compressed = deflateMessage(data);
    std::span<const std::uint8_t> rest(compressed);
    while (rest.size() >= ZIP_CHUNK_SIZE) {
        appendChunk(rest.first(ZIP_CHUNK_SIZE), out);
        rest = rest.subspan(ZIP_CHUNK_SIZE);
    }
    if (!rest.empty()) {
        appendChunk(rest, out);
    } else {
        appendChunk(flushMarker(), out);
    }
}

std::span<const std::uint8_t> DeflateChunker::flushMarker() { return EMPTY_STORED_BLOCK; }

void appendChunk(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    if (bytes.size() > 0xFFFF) throw std::length_error("chunk longer than its length word");
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace sender
