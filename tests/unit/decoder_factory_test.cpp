#include <gtest/gtest.h>

#include <typeinfo>

#include "decoder_options.h"
#include "pixora/Decoder.h"
#include "pixora/FlzDec.h"
#include "pixora/TightDec.h"
#include "pixora/ZipDec.h"

namespace {

TEST(DecoderCreate, EachLetterMakesTheDecoderOfItsEncoding) {
    struct Case {
        std::int32_t letter;
        const std::type_info& type;
    };
    for (const Case& c : {Case{'X', typeid(Decoder)}, Case{'R', typeid(Flz2Dec)}, Case{'T', typeid(TightDec)},
                          Case{'Z', typeid(ZipDec)}}) {
        const auto decoder = Decoder::Create(pxtest::rectangleDecoderOptions(c.letter, 8, 32));
        ASSERT_NE(decoder, nullptr) << char(c.letter);
        const Decoder& made = *decoder;
        EXPECT_EQ(typeid(made), c.type) << char(c.letter);
        EXPECT_EQ(decoder->m_encoding, c.letter);
    }
}

// The view depth chooses the sample size; the host depth plays no part.
TEST(DecoderCreate, ZipDecoderForZTakesItsSamplesFromTheViewDepth) {
    for (const auto& [viewBpp, hostBpp, sampleSize] :
         {std::tuple{8, 32, 1}, std::tuple{16, 8, 2}, std::tuple{15, 32, 2}}) {
        const auto decoder = Decoder::Create(pxtest::rectangleDecoderOptions('Z', viewBpp, hostBpp));
        const auto* zip = dynamic_cast<const ZipDec*>(decoder.get());
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->sampleSize(), sampleSize) << viewBpp;
    }
}

TEST(DecoderCreate, OtherLettersMakeNoDecoder) {
    for (const std::int32_t letter :
         {std::int32_t{'J'}, std::int32_t{'S'}, std::int32_t{'x'}, std::int32_t{'z'}, 0, -1, 0x158}) {
        EXPECT_EQ(Decoder::Create(pxtest::rectangleDecoderOptions(letter, 8, 32)), nullptr) << letter;
    }
}

}  // namespace
