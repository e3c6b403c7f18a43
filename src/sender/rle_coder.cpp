#include "sender/rle_coder.h"

namespace sender {
namespace {

constexpr std::size_t MAX_RUN = 0xFFFF;
// Shorter runs go as literals, unless their value is reserved.
constexpr std::size_t MIN_RUN = 4;

void putWord(std::uint16_t word, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

struct ByteForm {
    using Sample = std::uint8_t;
    static bool reserved(Sample value) { return value >= 0xFE; }
    static void literal(Sample value, std::vector<std::uint8_t>& out) { out.push_back(value); }
    static void run(std::size_t count, Sample value, std::vector<std::uint8_t>& out) {
        if (count <= 0xFF) {
            out.push_back(0xFE);
            out.push_back(static_cast<std::uint8_t>(count));
        } else {
            out.push_back(0xFF);
            putWord(static_cast<std::uint16_t>(count), out);
        }
        out.push_back(value);
    }
};

struct WordForm {
    using Sample = std::uint16_t;
    static bool reserved(Sample value) { return value == 0xFFFF; }
    static void literal(Sample value, std::vector<std::uint8_t>& out) { putWord(value, out); }
    static void run(std::size_t count, Sample value, std::vector<std::uint8_t>& out) {
        putWord(0xFFFF, out);
        putWord(static_cast<std::uint16_t>(count), out);
        putWord(value, out);
    }
};

// Length of the run of samples[from] starting at from, at most limit.
template <class Sample>
std::size_t runLength(std::span<const Sample> samples, std::size_t from, Sample value, std::size_t limit) {
    std::size_t end = from;
    while (end < samples.size() && end - from < limit && samples[end] == value) ++end;
    return end - from;
}

template <class Form>
std::size_t encode(std::span<const typename Form::Sample> samples,
                   std::span<const typename Form::Sample> next, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < samples.size()) {
        const auto value = samples[i];
        const std::size_t run = runLength(samples, i, value, MAX_RUN);
        i += run;
        const std::size_t covered = i == samples.size() ? runLength(next, 0, value, MAX_RUN - run) : 0;
        if (run + covered >= MIN_RUN || Form::reserved(value)) {
            Form::run(run + covered, value, out);
            if (covered > 0) return covered;
        } else {
            for (std::size_t k = 0; k < run; ++k) Form::literal(value, out);
        }
    }
    return 0;
}

}  // namespace

std::size_t rleEncode1(std::span<const std::uint8_t> samples, std::span<const std::uint8_t> next,
                       std::vector<std::uint8_t>& out) {
    return encode<ByteForm>(samples, next, out);
}

std::size_t rleEncode2(std::span<const std::uint16_t> samples, std::span<const std::uint16_t> next,
                       std::vector<std::uint8_t>& out) {
    return encode<WordForm>(samples, next, out);
}

}  // namespace sender
