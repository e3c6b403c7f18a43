// Cut sessions: frames A to B of a session, started from the screen
// decoder's state at A, play exactly as those frames of the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "noise_bytes.h"
#include "sender/demo_session.h"
#include "sender/rectangle_encoder.h"
#include "sender/session_cut.h"
#include "sender/session_file.h"
#include "sender/session_player.h"
#include "sender/zip_message.h"
#include "window_colours.h"

namespace {

struct Cut {
    char encoding;
    int depth;
};

// The window after each frame of the session.
std::vector<std::vector<std::uint32_t>> framesShown(const sender::Session& session,
                                                    sender::DecoderFactory library = sender::linkedLibrary()) {
    sender::SessionPlayer player(session, library);
    std::vector<std::vector<std::uint32_t>> shown;
    std::size_t next = 0;
    for (const std::size_t end : sender::frameEnds(session)) {
        for (; next < end; ++next) player.play(next);
        player.settle();
        shown.push_back(pxtest::windowColours(player.window()));
    }
    return shown;
}

std::size_t countStates(const sender::Session& session) {
    std::size_t n = 0;
    for (const sender::SessionRecord& r : session.records) n += sender::isStateRecord(r.kind) ? 1 : 0;
    return n;
}

class SessionCut : public ::testing::TestWithParam<Cut> {};

// Frames 4 to 7 of an 8-frame session, through a session file: every window
// equals the original's at the same frame, the times start at 0.
TEST_P(SessionCut, PlaysAsTheFramesItWasCutFrom) {
    const sender::DemoSession demo = sender::buildDemoSession({GetParam().encoding, 320, 200, 8, GetParam().depth});
    const sender::CutSession cut = sender::cutSession(demo.session, 4, 7, sender::linkedLibrary());
    EXPECT_EQ(cut.firstFrame, 4u);
    const sender::Session read = sender::decodeSession(sender::encodeSession(cut.session));
    EXPECT_EQ(sender::frameTimes(read), (std::vector<std::uint32_t>{0, 40, 80, 120}));
    EXPECT_GE(countStates(read), 3u);  // canvas, inflate state, cursor cache (and tile store)

    const auto original = framesShown(demo.session);
    const auto shown = framesShown(read);
    ASSERT_EQ(shown.size(), 4u);
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == original[3 + i]) << "frame " << 4 + i;
}

INSTANTIATE_TEST_SUITE_P(Encodings, SessionCut,
                         ::testing::Values(Cut{'X', 32}, Cut{'R', 32}, Cut{'R', 8}, Cut{'Z', 16}, Cut{'Z', 8},
                                           Cut{'T', 24}),
                         [](const ::testing::TestParamInfo<Cut>& row) {
                             return std::string(1, row.param.encoding) + std::to_string(row.param.depth);
                         });

TEST(SessionCut, FromTheFirstFrameIsTheSessionItself) {
    const sender::DemoSession demo = sender::buildDemoSession({'Z', 320, 200, 5});
    const sender::CutSession cut = sender::cutSession(demo.session, 1, 3, sender::linkedLibrary());
    EXPECT_EQ(cut.firstFrame, 1u);
    EXPECT_EQ(countStates(cut.session), 0u);
    ASSERT_EQ(cut.session.records.size(), demo.frameEnds[2]);
    EXPECT_EQ(cut.session.payload, std::vector<std::uint8_t>(demo.session.payload.begin(),
                                                            demo.session.payload.begin() +
                                                                std::ptrdiff_t(cut.session.payload.size())));
    EXPECT_THROW(sender::cutSession(demo.session, 3, 6, sender::linkedLibrary()), std::invalid_argument);
    EXPECT_THROW(sender::cutSession(demo.session, 0, 2, sender::linkedLibrary()), std::invalid_argument);
    EXPECT_THROW(sender::cutSession(demo.session, 3, 2, sender::linkedLibrary()), std::invalid_argument);
}

// A screen decoder that cannot save its inflate state after a chosen number
// of update messages, as the library answers while a 'Z' run crosses the
// message boundary; everything else goes to the library's screen decoder.
std::size_t g_refusedAfterUpdates = 0;

class RefusingDecoder final : public IDecoder {
public:
    explicit RefusingDecoder(IDecoder* real) : m_real(real) {}
    IDecoder* real() const { return m_real; }

    CanvasInformation GetCanvasInformation() override { return m_real->GetCanvasInformation(); }
    DecoderOptions GetOption() override { return m_real->GetOption(); }
    std::int32_t SetOption(const DecoderOptions* options) override { return m_real->SetOption(options); }
    void ReservedBeforeDecode(std::uint32_t value) override { m_real->ReservedBeforeDecode(value); }
    std::int32_t Decode(const ControlMessage* message) override { return m_real->Decode(message); }
    void Decode(const TileCacheMessage* message) override { m_real->Decode(message); }
    void Decode(const CopyRectMessage* message) override { m_real->Decode(message); }
    void Decode(const UpdateMessage* message) override {
        m_real->Decode(message);
        ++m_updates;
    }
    std::int32_t Decode(const CursorShapeMessage* message, std::uint32_t value) override {
        return m_real->Decode(message, value);
    }
    void ReservedAfterDecode(std::uint32_t value) override { m_real->ReservedAfterDecode(value); }
    void Invalidate(const RECT* rect) override { m_real->Invalidate(rect); }
    void CopyFromDC(HDC source, RECT destination) override { m_real->CopyFromDC(source, destination); }
    void SetOrigin(std::int32_t x, std::int32_t y) override { m_real->SetOrigin(x, y); }
    void Paint() override { m_real->Paint(); }
    std::int32_t SetStretchRatio(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        return m_real->SetStretchRatio(a, b, c, d);
    }
    std::int32_t GetStretchRatio(std::int32_t* x, std::int32_t* y) override { return m_real->GetStretchRatio(x, y); }
    std::int32_t PaintTo(HDC target, const RECT* destination, const RECT* source) override {
        return m_real->PaintTo(target, destination, source);
    }
    std::int32_t SetViewport(std::uint32_t value) override { return m_real->SetViewport(value); }
    std::int32_t GetStreamStateSize() override { return m_real->GetStreamStateSize(); }
    std::int32_t SaveStreamState(void* buffer) override {
        return m_updates == g_refusedAfterUpdates ? -1 : m_real->SaveStreamState(buffer);
    }
    std::int32_t LoadStreamState(const void* buffer) override { return m_real->LoadStreamState(buffer); }
    std::int32_t GetCacheState(void* buffer, std::int32_t size) override { return m_real->GetCacheState(buffer, size); }
    std::int32_t GetCursorState(void* buffer, std::int32_t size) override {
        return m_real->GetCursorState(buffer, size);
    }
    std::int32_t SetCacheState(const void* buffer, std::int32_t size) override {
        return m_real->SetCacheState(buffer, size);
    }
    std::int32_t SetCursorState(const void* buffer, std::int32_t size, HINSTANCE instance) override {
        return m_real->SetCursorState(buffer, size, instance);
    }

private:
    IDecoder* m_real;
    std::size_t m_updates = 0;
};

IDecoder* createRefusing(const DecoderOptions* options, HWND window) {
    IDecoder* real = Pixora_Create(options, window);
    return real == nullptr ? nullptr : new RefusingDecoder(real);
}

std::int32_t deleteRefusing(IDecoder* decoder) {
    auto* refusing = static_cast<RefusingDecoder*>(decoder);
    const std::int32_t result = Pixora_Delete(refusing->real());
    delete refusing;
    return result;
}

// Where the library cannot save the inflate state after the frame before
// the cut, the cut starts at the nearest earlier frame where it can, and
// plays as the frames from there.
TEST(SessionCut, StartsEarlierWhereTheStreamStateIsUnavailable) {
    const sender::DemoSession demo = sender::buildDemoSession({'Z', 320, 200, 7});
    const sender::DecoderFactory refusing{&createRefusing, &deleteRefusing, &Pixora_SetInitRotate};
    const auto original = framesShown(demo.session);
    const struct {
        std::size_t refusedAfter;  // frames (one update each)
        std::size_t first;         // asked for
        std::size_t starts;        // given
    } cases[] = {{3, 4, 3}, {2, 4, 4}, {1, 2, 1}};
    for (const auto& c : cases) {
        g_refusedAfterUpdates = c.refusedAfter;
        const sender::CutSession cut = sender::cutSession(demo.session, c.first, 6, refusing);
        EXPECT_EQ(cut.firstFrame, c.starts) << c.refusedAfter;
        const auto shown = framesShown(cut.session);
        ASSERT_EQ(shown.size(), 7 - c.starts) << c.refusedAfter;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i] == original[c.starts - 1 + i]) << "frame " << c.starts + i;
        }
    }
    g_refusedAfterUpdates = 0;
}

// A 'Z' session of four frames, each one band of a 256 x 256 screen at 16
// bits, whose deflate stream carries state from the first message into the
// second (a run of samples going on into it, or inflated bytes waiting in
// the reader for it) and from nothing else.
sender::Session crossingSession(bool run) {
    sender::Session session;
    session.options = sender::sessionOptions('Z', 16, 256, 256, 0);
    std::vector<sender::ZipRect> bands;
    for (std::int16_t band = 0; band < 4; ++band) {
        bands.push_back({RectHeader{0, std::int16_t(64 * band), 256, std::int16_t(64 * band + 64)},
                         pxtest::noiseBytes(std::uint32_t(band + 1), 64 * 512, 4)});
    }
    sender::ZipMessageBuilder builder(2);
    if (run) {
        // The first band's last row and the second band's first row: one run.
        std::fill(bands[0].samples.end() - 512, bands[0].samples.end(), 0x55);
        std::fill(bands[1].samples.begin(), bands[1].samples.begin() + 512, 0x55);
    } else {
        builder.carryInflatedBytes(100);
    }
    std::vector<sender::ZipMessage> messages = builder.build({{bands[0]}, {bands[1]}});
    builder.carryInflatedBytes(0);
    for (std::size_t band = 2; band < 4; ++band) messages.push_back(builder.build({{bands[band]}})[0]);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        session.setTime(std::uint32_t(40 * i));
        session.addUpdate(messages[i].header, messages[i].payload);
    }
    return session;
}

// Where the library cannot save its inflate state after the frame before the
// cut (state crosses into the next message there), the cut starts where it can.
TEST(SessionCut, StartsBeforeStateThatCrossesTheMessageBoundary) {
    for (const bool run : {true, false}) {
        const sender::Session session = crossingSession(run);
        const auto original = framesShown(session);
        ASSERT_EQ(original.size(), 4u);
        const struct {
            std::size_t first, starts;
        } cuts[] = {{2, 1}, {3, 3}, {4, 4}};
        for (const auto& c : cuts) {
            const sender::CutSession cut = sender::cutSession(session, c.first, 4, sender::linkedLibrary());
            EXPECT_EQ(cut.firstFrame, c.starts) << (run ? "run" : "inflated bytes") << ", from " << c.first;
            const auto shown = framesShown(cut.session);
            ASSERT_EQ(shown.size(), 5 - c.starts);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(shown[i] == original[c.starts - 1 + i]) << "frame " << c.starts + i;
            }
        }
    }
}

// A state that does not fit the screen decoder is refused with the reason.
TEST(SessionCut, StateThatDoesNotFitIsRefused) {
    const sender::DemoSession demo = sender::buildDemoSession({'R', 320, 200, 4});
    sender::CutSession cut = sender::cutSession(demo.session, 2, 3, sender::linkedLibrary());
    ASSERT_EQ(cut.session.records[0].kind, sender::RecordKind::Canvas);
    cut.session.records[0].message.pop_back();
    sender::SessionPlayer player(cut.session, sender::linkedLibrary());
    try {
        player.play(0);
        FAIL() << "restored";
    } catch (const sender::SessionPlayError& e) {
        EXPECT_STREQ(e.what(), "record 0 (canvas): canvas pixels of 255999 bytes, the canvas holds 256000");
    }
}

}  // namespace
