#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sender/demo_compare.h"
#include "sender/demo_session.h"
#include "sender/plain_frame_message.h"
#include "sender/session_file.h"
#include "sender/session_player.h"
#include "temp_current_directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr sender::DemoSettings SMALL{'R', 320, 200, 6};

std::size_t countKind(const sender::Session& session, sender::RecordKind kind) {
    return std::size_t(std::count_if(session.records.begin(), session.records.end(),
                                     [kind](const sender::SessionRecord& r) { return r.kind == kind; }));
}

std::size_t tileRecords(const sender::Session& session, std::uint8_t subType) {
    std::size_t n = 0;
    for (const sender::SessionRecord& r : session.records) {
        if (r.kind == sender::RecordKind::TileCache && r.message[1] == subType) n += r.message[2] | r.message[3] << 8;
    }
    return n;
}

class ToolSession : public ::testing::TestWithParam<char> {};

// Recorded to a file, read back and replayed through the library, the demo
// desktop shows in the window frame by frame as the sender meant it.
TEST_P(ToolSession, RecordedSessionReplaysToTheFramesMeant) {
    const pxtest::TempCurrentDirectory directory;
    sender::DemoSettings settings = SMALL;
    settings.encoding = GetParam();
    const sender::DemoSession demo = sender::buildDemoSession(settings);
    sender::writeSessionFile("demo.pxsn", demo.session);
    const sender::Session session = sender::readSessionFile("demo.pxsn");
    ASSERT_EQ(session.records.size(), demo.session.records.size());
    if (settings.encoding != 'X') {
        EXPECT_EQ(countKind(session, sender::RecordKind::CopyRect), std::size_t(settings.frames - 1));
        EXPECT_GT(tileRecords(session, CACHE_HIT), 0u);
        EXPECT_GT(tileRecords(session, CACHE_ADD), 0u);
    }

    sender::SessionPlayer player(session, sender::linkedLibrary());
    std::size_t next = 0;
    for (int frame = 0; frame < settings.frames; ++frame) {
        for (; next < demo.frameEnds[std::size_t(frame)]; ++next) player.play(next);
        player.paint();
        const sender::FrameComparison c = sender::compareWindow(player.window(), sender::demoFrame(settings, frame));
        if (settings.encoding == 'T') {
            EXPECT_GE(c.psnr, sender::DEMO_TIGHT_MIN_PSNR) << "frame " << frame;
        } else {
            EXPECT_EQ(c.differingPixels, 0u) << "frame " << frame;
        }
    }
    EXPECT_EQ(next, session.records.size());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ToolSession, ::testing::Values('X', 'R', 'Z', 'T'),
                         [](const ::testing::TestParamInfo<char>& row) { return std::string(1, row.param); });

sender::Session plainSession() {
    sender::Session session;
    session.options = sender::buildDemoSession({'X', 320, 200, 1}).session.options;
    return session;
}

std::string playError(const sender::Session& session) {
    sender::SessionPlayer player(session, sender::linkedLibrary());
    try {
        player.playAll();
    } catch (const sender::SessionPlayError& e) {
        return e.what();
    }
    return "played";
}

// The stream hands out no byte beyond a message's payload, so a message that
// needs more fails there, and one that leaves bytes unread is caught.
TEST(ToolSessionPlayer, HoldsEveryMessageToItsPayload) {
    const pxtest::TempCurrentDirectory directory;  // a failed update leaves its dump file
    sender::Session shortFrame = plainSession();
    shortFrame.addUpdate(sender::plainFrameHeader(320 * 200 * 4), Bytes(320 * 200 * 4 - 1));
    EXPECT_EQ(playError(shortFrame), "record 0 (update): decoding raised 0x8007006D");

    sender::Session longCopy = plainSession();
    longCopy.addCopyRect(CopyRectMessage{{0, 0, 1}}, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 0xEE});
    EXPECT_EQ(playError(longCopy), "record 0 (copy-rectangle): the library took 12 of the message's 13 payload bytes");
}

TEST(ToolSessionPlayer, RefusesOptionsTheLibraryRefuses) {
    sender::Session session = plainSession();
    session.options.encoding = 'J';
    try {
        sender::SessionPlayer player(session, sender::linkedLibrary());
        FAIL() << "created";
    } catch (const sender::SessionPlayError& e) {
        EXPECT_STREQ(e.what(), "Pixora_Create refused the session's options (encoding 'J', view depth 32)");
    }
}

}  // namespace
