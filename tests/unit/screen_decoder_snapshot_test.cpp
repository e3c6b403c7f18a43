// Snapshots of a screen decoder that no option set has built yet.
#include <gtest/gtest.h>

#include <vector>

#include "byte_stream.h"
#include "log_capture.h"
#include "pixora/DecorderThread.h"
#include "sender/tile_cache_message.h"

namespace {

TEST(UnbuiltScreenDecoder, HasNoStreamStateAndNoCache) {
    DecoderImpl decoder(nullptr);
    // The fill pattern makes a stray write visible: both state calls must fail without changing
    // any of the 64 bytes.
    std::vector<std::uint8_t> buffer(64, 0xCC);
    pxtest::LogCapture log;
    EXPECT_EQ(decoder.GetStreamStateSize(), -1);
    EXPECT_EQ(decoder.SaveStreamState(buffer.data()), -1);
    EXPECT_EQ(decoder.LoadStreamState(buffer.data()), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xCC));
    // A missing cache gives 0, not the -1 of the stream state calls.
    EXPECT_EQ(decoder.GetCacheState(nullptr, 0), 0);
}

}  // namespace
