#include <gtest/gtest.h>

#include "log_capture.h"
#include "pixora/PixoraMobile.h"
#include "pixora/build_version.h"
#include "pixora/process_settings.h"

namespace {

using pxtest::LogCapture;

TEST(Version, ComesFromTheBuildDate) {
    EXPECT_EQ(versionFromBuildDate("Mar 14 2019"), 85132046u);
    EXPECT_EQ(versionFromBuildDate("Mar  4 2019"), ((2019u - 720) * 256 + 3) * 256 + 4);
    EXPECT_EQ(versionFromBuildDate("Dec 31 2255"), 0x05FF0C1Fu);
    EXPECT_EQ(versionFromBuildDate("Xyz 1 2019") >> 8 & 0xFF, 13u);
    EXPECT_EQ(versionFromBuildDate("mar 1 2019") >> 8 & 0xFF, 13u);
    EXPECT_EQ(Pixora_GetVersion(), versionFromBuildDate(PIXORA_BUILD_DATE));
}

TEST(SetDebug, Commands) {
    DecodeStatistics statistics{};
    struct Case {
        bool nullRequest;
        std::int32_t command;
        DecodeStatistics* pointer;
        std::int32_t result;
        DecodeStatistics* statisticsAfter;
    };
    const Case cases[] = {
        {true, 0, nullptr, 0, &statistics},        {false, 1, nullptr, 0, &statistics},
        {false, 2, nullptr, 1, &statistics},       {false, 5, nullptr, 0, &statistics},
        {false, 4, nullptr, 1, nullptr},           {false, 4, &statistics, 1, &statistics},
    };
    for (const Case& c : cases) {
        s_decodeStatistics = &statistics;
        DebugRequest request{};
        request.command = c.command;
        request.statistics.pointer = c.pointer;
        LogCapture capture;
        EXPECT_EQ(Pixora_SetDebug(c.nullRequest ? nullptr : &request), c.result) << c.command;
        EXPECT_EQ(s_decodeStatistics, c.statisticsAfter) << c.command;
        EXPECT_EQ(capture.messages(),
                  (std::vector<std::string>{"{ Pixora_SetDebug", "} Pixora_SetDebug"}));
    }
    s_decodeStatistics = nullptr;
}

TEST(Settings, RotationAndCallbackAreStoredWithoutTraceLines) {
    LogCapture capture;
    EXPECT_EQ(Pixora_SetInitRotate(3), 3);
    EXPECT_EQ(s_i0Rotate, 3);
    EXPECT_EQ(Pixora_SetInitRotate(-1), -1);
    auto callback = [](std::int32_t, const CanvasInfo*) {};
    EXPECT_EQ(Pixora_SetCanvasCreateCallbak(callback), callback);
    EXPECT_EQ(s_canvasCreateCallback, callback);
    EXPECT_EQ(Pixora_SetCanvasCreateCallbak(nullptr), nullptr);
    EXPECT_EQ(s_canvasCreateCallback, nullptr);
    EXPECT_TRUE(capture.lines().empty());
    Pixora_SetInitRotate(0);
}

TEST(Settings, SeamlessAnswersOneWithItsTraceLines) {
    LogCapture capture;
    EXPECT_EQ(Pixora_SetSeamless(), 1);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "{ Pixora_SetSeamless");
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "Pixora.cpp");
    EXPECT_EQ(lines[1].message, "} Pixora_SetSeamless");
    EXPECT_EQ(lines[1].location, "");
}

}  // namespace
