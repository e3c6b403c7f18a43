// Run-length sample decoders of the Zip encoding. Coded streams:
//
//   byte samples   0x00-0xFD           one sample of that value
//                  0xFE count8 value   a run of count samples (0 to 255)
//                  0xFF count16 value  a run of count samples (0 to 65535),
//                                      count little-endian
//   16-bit samples (little-endian words)
//                  any word but 0xFFFF one sample
//                  0xFFFF count value  a run of count samples (0 to 65535)
//
// A run longer than a request waits in the object and serves the next
// request first: runs go on across strips, rectangles and messages.
#pragma once

#include <cstddef>
#include <cstdint>

class icomp_stream;

class RleDec {
public:
    // Sample size 1 or 2 chooses its decoder; other sizes choose none.
    explicit RleDec(int sampleSize);

    // Bytes after a request that let the decoders store whole words ahead.
    static constexpr std::size_t WIDE_SPARE = 64;

    bool hasDecoder() const { return m_decode != nullptr; }
    // Writes exactly n samples (n or 2n bytes) to output, taking the coded
    // bytes from reader, whose failures pass through. Needs a decoder. The
    // `spare` bytes after the samples may be overwritten with stray values
    // (with at least WIDE_SPARE of them the decoders store whole words past
    // a stretch); nothing past them is touched. After a failure the output
    // holds the samples written so far, then possibly stray bytes.
    void decode(std::size_t n, std::uint8_t* output, icomp_stream& reader, std::size_t spare = 0);

    void decode1(std::size_t n, std::uint8_t* output, std::size_t spare, icomp_stream& reader);
    void decode2(std::size_t n, std::uint8_t* output, std::size_t spare, icomp_stream& reader);

    std::uint16_t pendingRun() const { return m_runCount; }

private:
    using DecodeFn = void (RleDec::*)(std::size_t, std::uint8_t*, std::size_t, icomp_stream&);

    // The current run: m_runCount samples of m_runValue still to be written
    // (in the byte form only the low byte of m_runValue counts).
    std::uint16_t m_runCount = 0;
    std::uint16_t m_runValue = 0;
    DecodeFn m_decode = nullptr;
};
