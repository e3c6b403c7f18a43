// The AVX-512 row kernels against the scalar form of each format, forwards
// and turned round, at widths around their vector sizes and from odd
// addresses: what a kernel writes is exact, it writes nothing past the pixels
// it says it did, and it leaves fewer than one vector for the caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "posix/wide_rows.h"

namespace {

using pxgdi::Colour;
namespace wide = pxgdi::wide;

constexpr Colour kUnwritten = 0xDEADBEEF;
constexpr int kWidths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};

Colour widened(unsigned value, int bits) {
    return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

struct KernelCase {
    const char* name;
    int bytesPerPixel;
    int vector;  // pixels a kernel step does
    // The kernel over count pixels from p; returns the pixels done.
    std::function<int(const std::uint8_t* p, int count, Colour* out, bool reversed)> run;
    // The colour of the pixel at p, as the scalar form gives it.
    std::function<Colour(const std::uint8_t* p)> colour;
};

const std::vector<Colour>& table(bool topBytes) {
    static const auto make = [](bool top) {
        std::vector<Colour> t(256);
        std::mt19937 random(top ? 7 : 8);
        for (Colour& c : t) c = top ? Colour(random()) : Colour(random()) & 0xFFFFFF;
        return t;
    };
    static const std::vector<Colour> plain = make(false), topped = make(true);
    return topBytes ? topped : plain;
}

KernelCase tableCase(const char* name, bool topBytes) {
    auto planes = std::make_shared<wide::TablePlanes>();
    wide::splitTable(table(topBytes).data(), *planes);
    return {name, 1, 64,
            [planes](const std::uint8_t* p, int count, Colour* out, bool reversed) {
                return wide::tableRow(p, count, *planes, out, reversed);
            },
            [topBytes](const std::uint8_t* p) { return table(topBytes)[*p]; }};
}

KernelCase rgb16Case(const char* name, bool sixGreenBits) {
    return {name, 2, 32,
            [sixGreenBits](const std::uint8_t* p, int count, Colour* out, bool reversed) {
                return wide::rgb16Row(p, count, sixGreenBits, out, reversed);
            },
            [sixGreenBits](const std::uint8_t* p) {
                const unsigned v = p[0] | unsigned(p[1]) << 8;
                const unsigned r = sixGreenBits ? v >> 11 : (v >> 10) & 31;
                const unsigned g = sixGreenBits ? (v >> 5) & 63 : (v >> 5) & 31;
                return widened(r, 5) << 16 | widened(g, sixGreenBits ? 6 : 5) << 8 | widened(v & 31, 5);
            }};
}

std::vector<KernelCase> cases() {
    return {tableCase("table", false), tableCase("tableWithTopBytes", true), rgb16Case("rgb565", true),
            rgb16Case("rgb555", false),
            {"rgb24", 3, 16, wide::rgb24Row,
             [](const std::uint8_t* p) { return Colour(p[0] | p[1] << 8 | p[2] << 16); }},
            {"words", 4, 16,
             [](const std::uint8_t* p, int count, Colour* out, bool reversed) {
                 return reversed ? wide::reversedWords(reinterpret_cast<const std::uint32_t*>(p), count, out) : 0;
             },
             [](const std::uint8_t* p) { return Colour(p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24); }}};
}

TEST(PlatformWideRows, KernelsMatchTheScalarFormAtEveryWidthAndAlignment) {
    if (!wide::available()) GTEST_SKIP() << "no AVX-512 on this processor";
    std::mt19937 random(3);
    for (const KernelCase& kernel : cases()) {
        for (int width : kWidths) {
            for (int offset : {0, 1}) {
                for (bool reversed : {false, true}) {
                    // The source ends where its pixels end, so that a read past them is caught.
                    std::vector<std::uint8_t> bytes(std::size_t(offset + width * kernel.bytesPerPixel));
                    for (std::uint8_t& b : bytes) b = std::uint8_t(random());
                    std::vector<Colour> out(std::size_t(width) + 2, kUnwritten);
                    const std::uint8_t* p = bytes.data() + offset;
                    const int done = kernel.run(p, width, out.data() + 1, reversed);
                    const std::string what = std::string(kernel.name) + " width " + std::to_string(width) +
                                             " offset " + std::to_string(offset) + (reversed ? " turned" : "");
                    ASSERT_EQ(done % kernel.vector, 0) << what;
                    if (kernel.bytesPerPixel == 4 && !reversed) {
                        ASSERT_EQ(done, 0) << what;
                    } else {
                        ASSERT_EQ(width - done < kernel.vector, true) << what << ": did " << done;
                    }
                    ASSERT_EQ(out.front(), kUnwritten) << what;
                    ASSERT_EQ(out.back(), kUnwritten) << what;
                    for (int i = 0; i < width; ++i) {
                        const Colour at = out[std::size_t(1 + (reversed ? width - 1 - i : i))];
                        if (i < done) {
                            ASSERT_EQ(at, kernel.colour(p + std::size_t(i * kernel.bytesPerPixel))) << what << " pixel " << i;
                        } else {
                            ASSERT_EQ(at, kUnwritten) << what << " pixel " << i;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
