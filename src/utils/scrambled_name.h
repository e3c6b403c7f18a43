// Names kept out of the image's plain strings: scrambled when compiled,
// unscrambled in place on first use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ns17 {

inline constexpr std::uint32_t kNameKey = 0xA5C3E17Bu;
inline constexpr std::uint16_t kWideNameMask[8] = {0x5A17, 0x3C2E, 0x71D4, 0x0FB9,
                                                   0x6642, 0x2B8D, 0x48E3, 0x1D70};

// Each byte combined with the key shifted right by its position modulo 24.
template <std::size_t N>
struct ScrambledName {
    char text[N];
    consteval ScrambledName(const char (&plain)[N]) : text{} {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = static_cast<char>(plain[i] ^ static_cast<char>(kNameKey >> (i % 24)));
        }
    }
    const char* unscrambled() {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = static_cast<char>(text[i] ^ static_cast<char>(kNameKey >> (i % 24)));
        }
        return text;
    }
};

// Each 16-bit unit combined with a fixed value of its position.
template <std::size_t N>
struct ScrambledWideName {
    wchar_t text[N];
    consteval ScrambledWideName(const wchar_t (&plain)[N]) : text{} {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = static_cast<wchar_t>(plain[i] ^ kWideNameMask[i % 8]);
        }
    }
    const wchar_t* unscrambled() {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = static_cast<wchar_t>(text[i] ^ kWideNameMask[i % 8]);
        }
        return text;
    }
};

}  // namespace ns17
