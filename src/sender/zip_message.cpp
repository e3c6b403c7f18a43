#include "sender/zip_message.h"

#include <algorithm>
#include <stdexcept>

#include "sender/payload_bytes.h"
#include "sender/rle_coder.h"
#include "utils/little_endian.h"

namespace sender {
namespace {

std::vector<std::uint16_t> words(std::span<const std::uint8_t> bytes) {
    // checkSamples has run before, so two-byte samples come in whole pairs and the division drops
    // nothing.
    std::vector<std::uint16_t> result(bytes.size() / 2);
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = ns17::load16(&bytes[2 * i]);
    }
    return result;
}

void checkSamples(const ZipRect& zip, int bytesPerSample) {
    // Widened before the subtraction. A 10 x 4 rectangle of two-byte samples needs exactly 80
    // bytes, an empty one needs none.
    const std::int64_t width = std::int64_t{zip.rect.right} - zip.rect.left;
    const std::int64_t height = std::int64_t{zip.rect.bottom} - zip.rect.top;
    if (width < 0 || height < 0 || std::int64_t(zip.samples.size()) != width * height * bytesPerSample) {
        throw std::invalid_argument("samples do not fill the Zip rectangle");
    }
}

}  // namespace

ZipMessageBuilder::ZipMessageBuilder(int bytesPerSample, int level)
    : m_bytesPerSample(bytesPerSample), m_chunker(level) {
    if (bytesPerSample != 1 && bytesPerSample != 2) throw std::invalid_argument("sample size not 1 or 2");
}

std::size_t ZipMessageBuilder::code(std::span<const std::uint8_t> samples, std::span<const std::uint8_t> next,
                                    std::vector<std::uint8_t>& out) const {
    if (m_bytesPerSample == 1) return rleEncode1(samples, next, out);
    return rleEncode2(words(samples), words(next), out);
}

std::vector<ZipMessage> ZipMessageBuilder::build(const std::vector<std::vector<ZipRect>>& messages) {
    std::vector<const ZipRect*> sequence;
    for (const auto& rects : messages) {
        if (rects.size() > 0xFFFF) throw std::length_error("Zip rectangle count above 65535");
        for (const ZipRect& rect : rects) {
            checkSamples(rect, m_bytesPerSample);
            sequence.push_back(&rect);
        }
    }

    std::vector<std::vector<std::uint8_t>> inflated(messages.size());
    std::size_t index = 0;
    std::size_t covered = 0;  // samples of the current rectangle that the previous run wrote
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const std::vector<ZipRect>& rects = messages[m];
        for (std::size_t i = 0; i < rects.size(); ++i, ++index) {
            appendRectHeader(rects[i].rect, inflated[m]);
            const std::span<const std::uint8_t> samples =
                std::span(rects[i].samples).subspan(covered * std::size_t(m_bytesPerSample));
            const std::span<const std::uint8_t> next = index + 1 < sequence.size()
                                                           ? std::span(sequence[index + 1]->samples)
                                                           : std::span<const std::uint8_t>();
            covered = code(samples, next, inflated[m]);
        }
    }

    std::vector<ZipMessage> built;
    std::size_t sent = 0;  // leading bytes of message m that went with the one before
    for (std::size_t m = 0; m < messages.size(); ++m) {
        // A message without rectangles carries no payload at all.
        if (messages[m].empty()) {
            built.emplace_back();
            continue;
        }
        std::vector<std::uint8_t> data(inflated[m].begin() + std::ptrdiff_t(sent), inflated[m].end());
        sent = 0;
        if (m + 1 < messages.size() && !inflated[m + 1].empty()) {
            sent = std::min(m_carried, inflated[m + 1].size() - 1);
            data.insert(data.end(), inflated[m + 1].begin(), inflated[m + 1].begin() + std::ptrdiff_t(sent));
        }
        built.push_back(buildInflated(static_cast<std::uint16_t>(messages[m].size()), data));
    }
    return built;
}

ZipMessage ZipMessageBuilder::buildInflated(std::uint16_t count, std::span<const std::uint8_t> inflated) {
    ZipMessage message{};
    message.header.count = count;
    m_chunker.addMessage(inflated, message.payload);
    return message;
}

}  // namespace sender
