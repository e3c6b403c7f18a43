// One thread decodes a stream of update messages into a screen decoder while
// the window's thread runs the message loop, whose paint cycles call Paint: the
// canvas lock keeps the row copies and the paint blits apart. Built with
// ThreadSanitizer (the tsan preset), a race between them fails the suite.
//
// Left out by design: plain frames, read into the pixel memory without the
// lock. The dirty region's flushes on two threads have a suite of their own
// (dirty_region_threads_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "noise_bytes.h"
#include "posix/host.h"
#include "raised_code.h"
#include "sender/copy_rect_message.h"
#include "sender/flz2_message.h"
#include "sender/flz2_test_screen.h"
#include "sender/zip_message.h"
#include "update_bytes.h"
#include "viewer_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Update = pxtest::UpdateBytes;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kMessages = 48;

// The screens the remote host sends, one a message, rows of kWidth pixels.
std::vector<Bytes> screens(int bytesPerPixel) {
    std::vector<Bytes> all;
    for (int i = 0; i < kMessages; ++i) {
        Bytes screen = sender::desktopLikeScreen(kWidth, kHeight, bytesPerPixel, i);
        const Bytes noise = pxtest::noiseBytes(i, kWidth * 8 * bytesPerPixel);
        std::copy(noise.begin(), noise.end(), screen.begin() + (i % 7) * kWidth * 8 * bytesPerPixel);
        all.push_back(screen);
    }
    return all;
}

std::vector<Update> flz2Updates(const std::vector<Bytes>& shown, int bytesPerPixel) {
    std::vector<Update> updates;
    for (const Bytes& screen : shown) {
        sender::Flz2MessageBuilder builder;
        builder.addRectangle({0, 0, kWidth, kHeight}, bytesPerPixel, screen, sender::Flz2Chunking::Smaller, 8);
        updates.push_back(pxtest::updateBytes(builder.message()));
    }
    return updates;
}

std::vector<Update> zipUpdates(const std::vector<Bytes>& shown, int bytesPerPixel) {
    std::vector<std::vector<sender::ZipRect>> messages;
    for (const Bytes& screen : shown) messages.push_back({{{0, 0, kWidth, kHeight}, screen}});
    std::vector<Update> updates;
    for (const sender::ZipMessage& message : sender::ZipMessageBuilder(bytesPerPixel).build(messages)) {
        updates.push_back(pxtest::updateBytes(message));
    }
    return updates;
}

struct ThreadCase {
    const char* name;
    char encoding;
    int viewBpp;
    std::int32_t rotation;  // quarter turns of the remote desk
    std::int32_t shrink;    // the view at 1/shrink of the canvas
    std::vector<Update> (*updates)(const std::vector<Bytes>& shown, int bytesPerPixel);
};

// A viewer of the case's screen: its decoder, view and window.
class CaseSession {
public:
    CaseSession(const ThreadCase& c, pxtest::ByteStream* stream) : m_session(options(c, stream)) {
        if (decoder() != nullptr) decoder()->SetStretchRatio(1, c.shrink, 1, c.shrink);
    }

    IDecoder* decoder() const { return m_session.decoder(); }
    pxtest::ViewerSession& session() { return m_session; }

private:
    static DecoderOptions options(const ThreadCase& c, pxtest::ByteStream* stream) {
        DecoderOptions options = pxtest::screenOptions(c.encoding, kWidth, kHeight, c.viewBpp, 32, stream);
        options.deskRotate = c.rotation;
        return options;
    }

    pxtest::ViewerSession m_session;
};

// What the window shows when one thread decodes only the last screen and then paints.
std::vector<std::uint32_t> shownAlone(const ThreadCase& c, const Bytes& last) {
    pxtest::ByteStream stream;
    CaseSession alone(c, &stream);
    const std::vector<Update> updates = c.updates({last}, c.viewBpp / 8);
    stream.append(updates[0].payload);
    alone.decoder()->Decode(&updates[0].header);
    alone.session().pump();
    return alone.session().windowPixels();
}

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

class PaintWhileDecoding : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(PaintWhileDecoding, TheWindowEndsWithTheLastScreen) {
    const ThreadCase c = GetParam();
    const int bytesPerPixel = c.viewBpp / 8;
    pxtest::ByteStream stream;
    CaseSession viewer(c, &stream);
    IDecoder* decoder = viewer.decoder();
    ASSERT_NE(decoder, nullptr);
    pxtest::ViewerSession& session = viewer.session();
    ASSERT_EQ(session.canvasStride(), kWidth * bytesPerPixel);

    const std::vector<Bytes> shown = screens(bytesPerPixel);
    const std::vector<Update> updates = c.updates(shown, bytesPerPixel);
    // Each update is preceded by a scroll that the update paints over.
    const sender::CopyRect scroll = sender::makeCopyRect(0, -4, {RectHeader{0, 0, kWidth, kHeight - 4}});
    for (const Update& update : updates) {
        stream.append(scroll.payload);
        stream.append(update.payload);
    }

    std::atomic<bool> decoding{true};
    std::uint32_t raised = 0;
    std::thread decoderThread([&] {
        raised = pxtest::raisedCode([&] {
            for (const Update& update : updates) {
                decoder->Decode(&scroll.header);
                decoder->Decode(&update.header);
            }
        });
        decoding = false;
    });
    while (decoding) {
        pxhost::runMessageLoopOnce();
        std::this_thread::yield();
    }
    decoderThread.join();
    session.pump();

    EXPECT_EQ(raised, 0u);
    EXPECT_EQ(stream.remaining(), 0u);
    ASSERT_EQ(session.canvasBytes(), shown.back());
    EXPECT_EQ(session.windowPixels(), shownAlone(c, shown.back()));
}

INSTANTIATE_TEST_SUITE_P(Views, PaintWhileDecoding,
                         ::testing::Values(ThreadCase{"Flz2", 'R', 32, 0, 1, flz2Updates},
                                           ThreadCase{"Zip", 'Z', 16, 0, 1, zipUpdates},
                                           // Turned and reduced: painting goes through the rotated copy.
                                           ThreadCase{"Flz2TurnedHalf", 'R', 32, 1, 2, flz2Updates}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
