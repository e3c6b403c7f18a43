#include "pixora/rleDec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixora/icomp_stream.h"
#include "utils/little_endian.h"
#include "utils/logger.h"

namespace {

template <class T>
void store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <class T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Stores `bytes` bytes of lanes, a multiple of 8, in fixed-size steps.
template <std::size_t bytes>
void storeLanes(std::uint8_t* output, std::uint64_t lanes) {
    for (std::size_t i = 0; i < bytes; i += 8) store(output + i, lanes);
}

// Stores a run of `bytes` bytes of lanes: most runs are short and take one
// fixed store of SHORT bytes (the form's usual run), the next ones a fixed
// store of the spare bytes; the rest goes to `exact`.
template <std::size_t SHORT, class Exact>
void storeRun(std::uint8_t* output, std::uint64_t lanes, std::size_t bytes, Exact exact) {
    if (bytes <= SHORT) {
        storeLanes<SHORT>(output, lanes);
    } else if (bytes <= RleDec::WIDE_SPARE) {
        storeLanes<RleDec::WIDE_SPARE>(output, lanes);
    } else {
        exact();
    }
}

// Writes bytes >= 8 bytes of lanes, 16 bytes a store. The last stores overlap
// earlier ones at a multiple of 16 bytes from the end, so lanes of 1 or 2
// bytes stay in step.
void fillLong(std::uint8_t* output, std::uint64_t lanes, std::size_t bytes) {
    if (bytes < 16) {
        store(output, lanes);
        store(output + bytes - 8, lanes);
        return;
    }
    const std::uint64_t block[2] = {lanes, lanes};
    const auto put16 = [&block](std::uint8_t* at) { std::memcpy(at, block, sizeof block); };
    if (bytes <= 32) {
        put16(output);
        put16(output + bytes - 16);
        return;
    }
    if (bytes <= 64) {
        put16(output);
        put16(output + 16);
        put16(output + bytes - 32);
        put16(output + bytes - 16);
        return;
    }
    for (std::size_t i = 0; bytes - i > 64; i += 64) {
        put16(output + i);
        put16(output + i + 16);
        put16(output + i + 32);
        put16(output + i + 48);
    }
    std::uint8_t* last = output + bytes - 64;
    put16(last);
    put16(last + 16);
    put16(last + 32);
    put16(last + 48);
}

// Writes bytes bytes of a run whose value fills every lane of lanes; bytes
// is a multiple of the lane size. Overlapping stores write nothing past the
// end.
void fillLanes(std::uint8_t* output, std::uint64_t lanes, std::size_t bytes) {
    if (bytes >= 8) {
        fillLong(output, lanes, bytes);
    } else if (bytes >= 4) {
        store(output, std::uint32_t(lanes));
        store(output + bytes - 4, std::uint32_t(lanes));
    } else if (bytes >= 2) {
        store(output, std::uint16_t(lanes));
        store(output + bytes - 2, std::uint16_t(lanes));
    } else if (bytes == 1) {
        *output = std::uint8_t(lanes);
    }
}

// Literal stretches of byte samples are short: one by one.
struct ByteSamples {
    static constexpr std::size_t SIZE = 1;
    static constexpr std::size_t TOKEN_MAX = 4;
    // A word of literals and the longest token after the last of them.
    static constexpr std::size_t WIDE_INPUT = 8 + TOKEN_MAX;
    static constexpr std::uint64_t ONES = 0x0101010101010101u;
    // Longer runs go to memset, whose wide stores beat the lane stores there.
    static constexpr std::size_t MEMSET_RUN = 128;

    static bool isToken(const std::uint8_t* item) { return item[0] >= 0xFE; }

    // Copies the literal samples at the start of in, at most limit of them,
    // and returns their number.
    static std::size_t copyLiterals(std::uint8_t* output, const std::uint8_t* in, std::size_t limit) {
        std::size_t i = 0;
        for (; i < limit && in[i] < 0xFE; ++i) output[i] = in[i];
        return i;
    }

    static void fill(std::uint8_t* output, std::uint16_t value, std::size_t count) {
        if (count >= MEMSET_RUN) {
            std::memset(output, std::uint8_t(value), count);
        } else {
            fillLanes(output, 0x0101010101010101u * std::uint8_t(value), count);
        }
    }

    // A window of coded bytes whose run tokens are found at once; the bytes a
    // window step may read.
    static constexpr std::size_t WINDOW_BYTES = 64;
    static constexpr std::size_t WINDOW_INPUT = WINDOW_BYTES + 32;
    static_assert(WINDOW_BYTES == 64);  // a mask bit per byte

    // 16 bytes of each value: a short run's store without building the value.
    static constexpr auto RUN_PATTERNS = [] {
        std::array<std::array<std::uint8_t, 16>, 256> patterns{};
        for (std::size_t v = 0; v < 256; ++v) patterns[v].fill(std::uint8_t(v));
        return patterns;
    }();

    // Bit i set for every byte i of the window at in that is 0xFE or 0xFF: a
    // run token's first byte, or one of its count and value bytes.
    static std::uint64_t reservedBytes(const std::uint8_t* in) {
#if defined(__SSE2__)
        // Adding 1 with saturation makes exactly 0xFE and 0xFF into 0xFF.
        const auto reserved16 = [in](std::size_t k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
            const __m128i saturated = _mm_adds_epu8(v, _mm_set1_epi8(1));
            return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(saturated, _mm_set1_epi8(char(0xFF))))));
        };
        return reserved16(0) | reserved16(16) << 16 | reserved16(32) << 32 | reserved16(48) << 48;
#else
        constexpr std::uint64_t LOW = 0x7F7F7F7F7F7F7F7Fu;
        // The high bit of each byte that is 0, exactly, gathered into 8 bits.
        const auto zeroBytes = [](std::uint64_t x) {
            const std::uint64_t zero = ~(((x & LOW) + LOW) | x | LOW);
            return ((zero >> 7) * 0x0102040810204080u) >> 56;
        };
        std::uint64_t found = 0;
        for (std::size_t k = 0; k < WINDOW_BYTES; k += 8) found |= zeroBytes(~(load<std::uint64_t>(in + k) | ONES)) << k;
        return found;
#endif
    }

    // Copies the bytes from 16 on of a stretch of count bytes, at most a
    // window's, in whole 16-byte steps (up to 15 bytes more, read and
    // written); the caller has copied the first 16.
    static void copyBytesAfter16(std::uint8_t* output, const std::uint8_t* in, std::size_t count) {
        for (std::size_t i = 16; i < count; i += 16) std::memcpy(output + i, in + i, 16);
    }

    // Samples that the short tokens of one window can make at most: at most
    // 22 tokens start in it, each with at most 16 literals and a run of 16,
    // then at most 64 literals.
    static constexpr std::size_t WINDOW_SHORT_SAMPLES = 22 * 32 + 64;

    // How a window's tokens end: the window goes on, is done, served the
    // request, or goes on with the request's end checked (RECHECK).
    enum Step { IN_WINDOW, WINDOW_DONE, REQUEST_DONE, RECHECK };

    // Whole windows of coded bytes while WINDOW_INPUT bytes are buffered and
    // samples are wanted: windows of 64 bytes one after the other, each
    // window's mask found while the one before it is decoded, so that the
    // next window's tokens do not wait for it. A token may reach up to 3
    // bytes into the next window. A window with more samples wanted than its
    // short tokens can make checks the request's end at its long tokens alone.
    static void decodeWindows(std::uint8_t*& output, const std::uint8_t*& in, const std::uint8_t* end,
                              std::size_t& n, std::uint16_t& runCount, std::uint16_t& runValue) {
        std::uint8_t* out = output;
        const auto outEnd = std::uintptr_t(output + n);
        const std::uint8_t* next = in;  // the next coded byte
        const std::uint8_t* window = next;
        std::uint64_t mask = 0;
        bool found = false;  // mask is the window's
        bool done = n == 0;
        while (!done && end - next >= std::ptrdiff_t(WINDOW_INPUT)) {
            if (!found) mask = reservedBytes(window);
            const std::uint8_t* const following = window + WINDOW_BYTES;
            found = end - following >= std::ptrdiff_t(WINDOW_BYTES);
            const std::uint64_t followingMask = found ? reservedBytes(following) : 0;
            Step step = outEnd - std::uintptr_t(out) > WINDOW_SHORT_SAMPLES
                            ? decodeWindow<false>(out, next, window, mask, outEnd, runCount, runValue)
                            : decodeWindow<true>(out, next, window, mask, outEnd, runCount, runValue);
            if (step == RECHECK) step = decodeWindow<true>(out, next, window, mask, outEnd, runCount, runValue);
            done = step == REQUEST_DONE;
            window = following;
            mask = followingMask;
        }
        in = next;
        output = out;
        n = outEnd - std::uintptr_t(out);
    }

    // The tokens of the window, from next (at most 3 bytes into it) on, or
    // those the request wants, and how they ended. The mask of
    // the window's reserved bytes, shifted to the next coded byte, gives the
    // literals before the next token by its trailing zeros; a bit on the
    // window's last byte stands for the window's end when that byte is a
    // literal, so no other check finds it. Each token first stores 16 bytes of
    // literals and 16 of its run, which serve almost every one. SHORT_END:
    // the request may end at a short token.
    template <bool SHORT_END>
    __attribute__((always_inline)) static Step decodeWindow(std::uint8_t*& out, const std::uint8_t*& next,
                                                            const std::uint8_t* window, std::uint64_t mask,
                                                            std::uintptr_t outEnd, std::uint16_t& runCount,
                                                            std::uint16_t& runValue) {
        const std::uint8_t* const last = window + WINDOW_BYTES - 1;
        std::uint64_t rest = (mask | std::uint64_t(1) << (WINDOW_BYTES - 1)) >> (next - window);
        Step step;
        do {
            std::memcpy(out, next, 16);
            // Never 0: the window's last bit is set until the window ends.
            const std::size_t literals = unsigned(__builtin_ctzll(rest));
            const std::uint8_t* const at = next + literals;
            if (at[0] == 0xFE) [[likely]] {
                step = takeToken<SHORT_END, 3>(out, next, rest, literals, at[1], at[2], last, outEnd, runCount,
                                               runValue);
            } else if (at[0] == 0xFF) {
                step = takeToken<SHORT_END, 4>(out, next, rest, literals, ns17::load16(at + 1), at[3], last, outEnd,
                                               runCount, runValue);
            } else if (const std::size_t wanted = outEnd - std::uintptr_t(out); literals + 1 >= wanted) {
                // The window's last byte, a literal, at or after the request's end.
                copyBytesAfter16(out, next, wanted);
                out += wanted;
                next += wanted;
                step = REQUEST_DONE;
            } else {
                // The window ends in literals, its last byte among them.
                copyBytesAfter16(out, next, literals + 1);
                out += literals + 1;
                next = at + 1;
                step = WINDOW_DONE;
            }
        } while (step == IN_WINDOW);
        return step;
    }

    // The run token of LENGTH bytes after the literals at next, their first
    // 16 bytes stored at out.
    template <bool SHORT_END, std::size_t LENGTH>
    __attribute__((always_inline)) static Step takeToken(std::uint8_t*& out, const std::uint8_t*& next,
                                                         std::uint64_t& rest, std::size_t literals,
                                                         std::uint32_t count, std::uint8_t value,
                                                         const std::uint8_t* last, std::uintptr_t outEnd,
                                                         std::uint16_t& runCount, std::uint16_t& runValue) {
        const bool isShort = (literals | count) <= 16;
        if (isShort && !(SHORT_END && literals + count >= outEnd - std::uintptr_t(out))) [[likely]] {
            std::memcpy(out + literals, RUN_PATTERNS[value].data(), 16);
        } else {
            if (literals + count >= outEnd - std::uintptr_t(out)) {
                const std::size_t wanted = outEnd - std::uintptr_t(out);
                out = finishInWindow(out, next, literals, count, value, wanted, runCount, runValue);
                next += literals >= wanted ? wanted : literals + LENGTH;
                return REQUEST_DONE;
            }
            copyBytesAfter16(out, next, literals);
            fill(out + literals, value, count);
        }
        out += literals + count;
        next += literals + LENGTH;
        if (next > last) [[unlikely]] return WINDOW_DONE;
        rest >>= literals + LENGTH;
        // A long token may leave fewer samples wanted than the rest of the
        // window's short tokens can make: they must check the end again.
        if (!SHORT_END && !isShort && outEnd - std::uintptr_t(out) <= WINDOW_SHORT_SAMPLES) return RECHECK;
        return IN_WINDOW;
    }

    // The token that the request ends in, its first 16 literals stored at out:
    // the literals the request still wants, then as much of the run as it
    // wants; the rest of the run waits. Returns the end of the request.
    static std::uint8_t* finishInWindow(std::uint8_t* out, const std::uint8_t* literalsIn, std::size_t literals,
                                        std::uint32_t count, std::uint8_t value, std::size_t wanted,
                                        std::uint16_t& runCount, std::uint16_t& runValue) {
        if (literals >= wanted) {
            copyBytesAfter16(out, literalsIn, wanted);
            return out + wanted;
        }
        copyBytesAfter16(out, literalsIn, literals);
        out += literals;
        const std::size_t take = wanted - literals;
        storeRun<16>(out, ONES * value, take, [&] { fill(out, value, take); });
        runCount = std::uint16_t(count - take);
        runValue = value;
        return out + take;
    }

    // Decodes from in while WIDE_INPUT bytes are buffered there and samples
    // are wanted, storing whole words: up to WIDE_SPARE bytes past the
    // request may change. Each step stores the next 8 bytes as literals, keeps
    // those before the first run token, then takes that token and stores its
    // run 32 bytes at a time. Ends at a token boundary with no pending run, or
    // with the request served.
    static void decodeWide(std::uint8_t*& output, const std::uint8_t*& in, const std::uint8_t* end,
                           std::size_t& n, std::uint16_t& runCount, std::uint16_t& runValue) {
        static_assert(std::endian::native == std::endian::little);
        decodeWindows(output, in, end, n, runCount, runValue);
        while (n != 0 && end - in >= std::ptrdiff_t(WIDE_INPUT)) {
            const auto word = load<std::uint64_t>(in);
            store(output, word);
            // A zero byte in tokens for every byte >= 0xFE; the lowest flag is exact.
            const std::uint64_t tokens = ~(word | ONES);
            const std::uint64_t flags = (tokens - ONES) & ~tokens & (ONES << 7);
            const std::size_t literals = flags == 0 ? 8 : std::size_t(std::countr_zero(flags)) / 8;
            if (literals >= n) {
                in += n;
                output += n;
                n = 0;
                return;
            }
            in += literals;
            output += literals;
            n -= literals;
            if (literals == 8) continue;

            const auto token = load<std::uint32_t>(in);
            const std::uint32_t wide = token & 1;  // 0xFF: a 16-bit count
            const std::uint32_t count = (token >> 8) & (wide != 0 ? 0xFFFFu : 0xFFu);
            runValue = std::uint8_t(token >> (16 + 8 * wide));
            in += 3 + wide;
            const std::size_t take = std::min<std::size_t>(count, n);
            const std::uint64_t lanes = ONES * std::uint8_t(runValue);
            if (take <= RleDec::WIDE_SPARE) {
                storeLanes<RleDec::WIDE_SPARE>(output, lanes);
            } else {
                fill(output, runValue, take);
            }
            output += take;
            n -= take;
            runCount = std::uint16_t(count - take);
        }
    }

    // Reads the run token at token and returns the position after it.
    static const std::uint8_t* parseToken(const std::uint8_t* token, std::uint16_t& runCount,
                                          std::uint16_t& runValue) {
        if (token[0] == 0xFE) {
            runCount = token[1];
            runValue = token[2];
            return token + 3;
        }
        runCount = ns17::load16(token + 1);
        runValue = token[3];
        return token + 4;
    }

    // Takes the next literal or run token through the reader's fetches, which
    // refill; false after writing a literal. A failing fetch leaves the run
    // as far as it was set.
    static bool fetchToken(icomp_stream& reader, std::uint8_t* output, std::uint16_t& runCount,
                           std::uint16_t& runValue) {
        std::uint8_t token;
        reader.getByte(&token);
        if (token < 0xFE) {
            *output = token;
            return false;
        }
        if (token == 0xFE) {
            std::uint8_t count;
            reader.getByte(&count);
            runCount = count;
        } else {
            std::uint8_t count[2];
            reader.getWord(count);
            runCount = ns17::load16(count);
        }
        std::uint8_t value;
        reader.getByte(&value);
        runValue = value;
        return true;
    }
};

// Literal stretches of 16-bit samples are longer: scanned four samples at a
// time for the word 0xFFFF that starts a run.
struct WordSamples {
    static constexpr std::size_t SIZE = 2;
    static constexpr std::size_t TOKEN_MAX = 6;
    static constexpr std::size_t WIDE_INPUT = 16 + TOKEN_MAX;

    static bool isToken(const std::uint8_t* item) { return ns17::load16(item) == 0xFFFF; }

    // The high bit of every 16-bit lane of w that holds 0xFFFF (whose
    // complement is 0). Lanes above the lowest flagged one may be flagged
    // wrongly; the lowest is exact, and it is the first in memory on a
    // little-endian machine.
    static std::uint64_t tokenLanes(std::uint64_t w) {
        static_assert(std::endian::native == std::endian::little);
        return (~w - 0x0001000100010001u) & w & 0x8000800080008000u;
    }

    static std::size_t copyLiterals(std::uint8_t* output, const std::uint8_t* in, std::size_t limit) {
        std::size_t i = 0;
        for (; 4 <= limit - i; i += 4) {
            const auto w = load<std::uint64_t>(in + 2 * i);
            const std::uint64_t tokens = tokenLanes(w);
            if (tokens != 0) {
                limit = i + std::size_t(std::countr_zero(tokens)) / 16;
                break;
            }
            store(output + 2 * i, w);
        }
        for (; i < limit && !isToken(in + 2 * i); ++i) store(output + 2 * i, load<std::uint16_t>(in + 2 * i));
        return i;
    }

    static void fill(std::uint8_t* output, std::uint16_t value, std::size_t count) {
        fillLanes(output, 0x0001000100010001u * value, 2 * count);
    }

    // A window of coded words whose 0xFFFF words are found at once; the
    // bytes a window step may read.
    static constexpr std::size_t WINDOW_WORDS = 64;
    static constexpr std::size_t WINDOW_INPUT = 2 * WINDOW_WORDS + 32;
    static_assert(WINDOW_WORDS == 64);  // a mask bit per word

    // Bit i set for every word i of the window at in that is 0xFFFF: a run
    // token's first word, or its count or value.
    static std::uint64_t ffffWords(const std::uint8_t* in) {
#if defined(__SSE2__)
        const auto ffff16 = [in](std::size_t k) {
            const __m128i all = _mm_set1_epi16(-1);
            const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k)), all);
            const __m128i b =
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k + 16)), all);
            return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b))));
        };
        return ffff16(0) | ffff16(16) << 16 | ffff16(32) << 32 | ffff16(48) << 48;
#else
        std::uint64_t mask = 0;
        constexpr std::uint64_t LOW = 0x7FFF7FFF7FFF7FFFu;
        for (std::size_t k = 0; k < WINDOW_WORDS; k += 4) {
            // The high bit of each lane that is 0 in the complement, exactly;
            // the four bits gathered by one multiplication without carries.
            const std::uint64_t x = ~load<std::uint64_t>(in + 2 * k);
            const std::uint64_t zero = ~(((x & LOW) + LOW) | x | LOW);
            const std::uint64_t nibble = ((zero >> 15) * 0x1000200040008000u) >> 60;
            mask |= nibble << k;
        }
        return mask;
#endif
    }

    // Copies count words in whole 32-byte steps (up to 32 bytes more, read
    // and written, than the words); most stretches take the first step only.
    static void copyWords(std::uint8_t* output, const std::uint8_t* in, std::size_t count) {
        std::memcpy(output, in, 32);
        for (std::size_t i = 32; i < 2 * count; i += 32) std::memcpy(output + i, in + i, 32);
    }

    // A run of count words in a window step on a 32-bit target: as storeRun's
    // fixed stores of 32 or 64 bytes, or fill, from the value broadcast in an
    // SSE2 register; the 64-bit lanes' multiply takes two multiplies and a
    // register pair there.
#if defined(__SSE2__) && SIZE_MAX == UINT32_MAX
    static void storeWordRun(std::uint8_t* output, std::uint16_t value, std::size_t count) {
        const __m128i lanes = _mm_set1_epi16(short(value));
        const auto put16 = [&](std::size_t at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), lanes); };
        if (2 * count <= 32) {
            put16(0);
            put16(16);
        } else if (2 * count <= RleDec::WIDE_SPARE) {
            for (std::size_t at = 0; at < RleDec::WIDE_SPARE; at += 16) put16(at);
        } else {
            fill(output, value, count);
        }
    }
#endif

    // As the byte form's: whole windows of 64 words whose run tokens are
    // taken from one mask, then eight samples a step; runs stored 32 samples
    // at a time.
    static void decodeWide(std::uint8_t*& output, const std::uint8_t*& in, const std::uint8_t* end,
                           std::size_t& n, std::uint16_t& runCount, std::uint16_t& runValue) {
        while (n != 0 && end - in >= std::ptrdiff_t(WINDOW_INPUT)) {
            std::uint64_t tokens = ffffWords(in);
            std::size_t pos = 0;  // words of the window taken
            while (true) {
                const std::size_t token = std::size_t(std::countr_zero(tokens));
                const std::size_t literals = token - pos;
                if (literals >= n) {
                    copyWords(output, in + 2 * pos, n);
                    in += 2 * (pos + n);
                    output += 2 * n;
                    n = 0;
                    return;
                }
                copyWords(output, in + 2 * pos, literals);
                output += 2 * literals;
                n -= literals;
                if (token == WINDOW_WORDS) {
                    in += 2 * WINDOW_WORDS;
                    break;
                }
                const std::uint16_t count = ns17::load16(in + 2 * token + 2);
                runValue = ns17::load16(in + 2 * token + 4);
                const std::size_t take = std::min<std::size_t>(count, n);
#if defined(__SSE2__) && SIZE_MAX == UINT32_MAX
                storeWordRun(output, runValue, take);
#else
                storeRun<32>(output, 0x0001000100010001u * runValue, 2 * take, [&] { fill(output, runValue, take); });
#endif
                output += 2 * take;
                n -= take;
                runCount = std::uint16_t(count - take);
                // Past the token: its count and value words are no tokens.
                pos = token + 3;
                if (n == 0 || pos >= WINDOW_WORDS) {
                    in += 2 * pos;
                    if (n == 0) return;
                    break;
                }
                tokens &= ~std::uint64_t(0) << pos;
            }
        }
        while (n != 0 && end - in >= std::ptrdiff_t(WIDE_INPUT)) {
            const auto low = load<std::uint64_t>(in);
            const auto high = load<std::uint64_t>(in + 8);
            store(output, low);
            store(output + 8, high);
            const std::uint64_t lowTokens = tokenLanes(low);
            const std::uint64_t highTokens = tokenLanes(high);
            const std::size_t literals = lowTokens != 0    ? std::size_t(std::countr_zero(lowTokens)) / 16
                                         : highTokens != 0 ? 4 + std::size_t(std::countr_zero(highTokens)) / 16
                                                           : 8;
            if (literals >= n) {
                in += 2 * n;
                output += 2 * n;
                n = 0;
                return;
            }
            in += 2 * literals;
            output += 2 * literals;
            n -= literals;
            if (literals == 8) continue;

            const std::uint16_t count = ns17::load16(in + 2);
            runValue = ns17::load16(in + 4);
            in += 6;
            const std::size_t take = std::min<std::size_t>(count, n);
            const std::uint64_t lanes = 0x0001000100010001u * runValue;
            if (take <= 32) {
                storeLanes<RleDec::WIDE_SPARE>(output, lanes);
            } else {
                fill(output, runValue, take);
            }
            output += 2 * take;
            n -= take;
            runCount = std::uint16_t(count - take);
        }
    }

    static const std::uint8_t* parseToken(const std::uint8_t* token, std::uint16_t& runCount,
                                          std::uint16_t& runValue) {
        runCount = ns17::load16(token + 2);
        runValue = ns17::load16(token + 4);
        return token + 6;
    }

    static bool fetchToken(icomp_stream& reader, std::uint8_t* output, std::uint16_t& runCount,
                           std::uint16_t& runValue) {
        std::uint8_t word[2];
        reader.getWord(word);
        if (ns17::load16(word) != 0xFFFF) {
            std::memcpy(output, word, 2);
            return false;
        }
        reader.getWord(word);
        runCount = ns17::load16(word);
        reader.getWord(word);
        runValue = ns17::load16(word);
        return true;
    }
};

// Literals are copied and run tokens parsed straight from the reader's
// buffered bytes while a whole token stays buffered after the position; only
// the last few bytes go through the fetches, so the reader refills exactly
// where it would sample by sample. The run and the buffer position live in
// locals while bytes are stored, and go back to the object and the reader
// before every fetch and at the end.
//
// With WIDE_SPARE bytes to spare after the request, whole stretches go
// through the form's decodeWide while its input is buffered.
template <class Form>
void decodeSamples(std::size_t n, std::uint8_t* output, std::size_t spare, icomp_stream& reader,
                   std::uint16_t& pendingCount, std::uint16_t& pendingValue) {
    const bool wide = spare >= RleDec::WIDE_SPARE;
    std::uint16_t runCount = pendingCount;
    std::uint16_t runValue = pendingValue;
    // Writes the run, or the part of it that the request still needs; true
    // when the request is served.
    const auto serveRun = [&] {
        const std::size_t count = std::min<std::size_t>(runCount, n);
        Form::fill(output, runValue, count);
        output += Form::SIZE * count;
        n -= count;
        runCount = std::uint16_t(runCount - count);
        return n == 0;
    };
    if (serveRun()) {
        pendingCount = runCount;
        return;
    }

    std::span<const std::uint8_t> in = reader.buffered();
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    while (true) {
        if (wide) {
            Form::decodeWide(output, p, end, n, runCount, runValue);
            if (n == 0) break;
        }
        const std::size_t left = std::size_t(end - p);
        if (left >= Form::TOKEN_MAX) {
            // Literals, each with a whole token's bytes buffered from its start.
            const std::size_t room = std::min(n, (left - Form::TOKEN_MAX) / Form::SIZE + 1);
            const std::size_t literals = Form::copyLiterals(output, p, room);
            p += Form::SIZE * literals;
            output += Form::SIZE * literals;
            n -= literals;
            if (n == 0) break;
            if (literals == room) continue;
            p = Form::parseToken(p, runCount, runValue);
        } else {
            reader.consume(std::size_t(p - in.data()));
            pendingCount = runCount;
            pendingValue = runValue;
            const bool run = Form::fetchToken(reader, output, pendingCount, pendingValue);
            runCount = pendingCount;
            runValue = pendingValue;
            in = reader.buffered();
            p = in.data();
            end = p + in.size();
            if (!run) {
                output += Form::SIZE;
                if (--n == 0) break;
                continue;
            }
        }
        if (serveRun()) break;
    }
    reader.consume(std::size_t(p - in.data()));
    pendingCount = runCount;
    pendingValue = runValue;
}

}  // namespace

RleDec::RleDec(int sampleSize) {
    PX_TRACE_SCOPE("RleDec::RleDec");
    if (sampleSize == 1) {
        m_decode = &RleDec::decode1;
        ns17::debugPrint("set decode1");
    } else if (sampleSize == 2) {
        m_decode = &RleDec::decode2;
        ns17::debugPrint("set decode2");
    }
}

void RleDec::decode(std::size_t n, std::uint8_t* output, icomp_stream& reader, std::size_t spare) {
    PX_ASSERT(m_decode);
    (this->*m_decode)(n, output, spare, reader);
}

void RleDec::decode1(std::size_t n, std::uint8_t* output, std::size_t spare, icomp_stream& reader) {
    decodeSamples<ByteSamples>(n, output, spare, reader, m_runCount, m_runValue);
}

void RleDec::decode2(std::size_t n, std::uint8_t* output, std::size_t spare, icomp_stream& reader) {
    decodeSamples<WordSamples>(n, output, spare, reader, m_runCount, m_runValue);
}
