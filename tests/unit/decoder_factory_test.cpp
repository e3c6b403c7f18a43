#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_options.h"
#include "log_capture.h"
#include "pixora/Decoder.h"
#include "pixora/ZipDec.h"

namespace {

using Lines = std::vector<std::string>;

TEST(DecoderCreate, PlainDecoderForXWithItsTraceLines) {
    pxtest::LogCapture log;
    auto decoder = Decoder::Create(pxtest::rectangleDecoderOptions('X', 8, 32));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->m_encoding, 'X');
    EXPECT_EQ(dynamic_cast<ZipDec*>(decoder.get()), nullptr);
    decoder.reset();
    EXPECT_EQ(log.messages(),
              (Lines{"{ Decoder::Create", "{ Decoder::Decoder", "} Decoder::Decoder", "} Decoder::Create",
                     "{ Decoder::~Decoder", "decoder deleted(X)", "} Decoder::~Decoder"}));
}

// The view depth chooses the sample size; the host depth plays no part.
TEST(DecoderCreate, ZipDecoderForZTakesItsSamplesFromTheViewDepth) {
    for (const auto& [viewBpp, hostBpp, chosen] :
         {std::tuple{8, 32, "set decode1"}, std::tuple{16, 8, "set decode2"},
          std::tuple{15, 32, "set decode2"}}) {
        pxtest::LogCapture log;
        auto decoder = Decoder::Create(pxtest::rectangleDecoderOptions('Z', viewBpp, hostBpp));
        ASSERT_NE(dynamic_cast<ZipDec*>(decoder.get()), nullptr);
        EXPECT_EQ(decoder->m_encoding, 'Z');
        decoder.reset();
        EXPECT_EQ(
            log.messages(),
            (Lines{"{ Decoder::Create", "{ Decoder::Decoder", "} Decoder::Decoder", "{ ZipDec::ZipDec",
                   "} ZipDec::ZipDec", "{ ZipDec::SetRleFunc", "{ RleDec::RleDec", chosen, "} RleDec::RleDec",
                   "} ZipDec::SetRleFunc", "} Decoder::Create", "{ ZipDec::~ZipDec", "decoder deleted",
                   "} ZipDec::~ZipDec", "{ Decoder::~Decoder", "decoder deleted(Z)", "} Decoder::~Decoder"}))
            << viewBpp;
    }
}

TEST(DecoderCreate, OtherLettersMakeNoDecoderAndLogNothingOfTheirOwn) {
    for (const std::int32_t letter :
         {std::int32_t{'J'}, std::int32_t{'S'}, std::int32_t{'x'}, std::int32_t{'z'}, 0, -1, 0x158}) {
        pxtest::LogCapture log;
        EXPECT_EQ(Decoder::Create(pxtest::rectangleDecoderOptions(letter, 8, 32)), nullptr) << letter;
        EXPECT_EQ(log.messages(), (Lines{"{ Decoder::Create", "} Decoder::Create"})) << letter;
    }
}

}  // namespace
