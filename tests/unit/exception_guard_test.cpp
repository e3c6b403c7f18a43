#include "utils/exception_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "raised_code.h"
#include "utils/logger.h"
#include "win32.h"

namespace {

using pxtest::LogCapture;

std::string guardLine(const char* name, const void* pointer, int count, std::uint32_t code,
                      const void* address) {
    char pointerText[32];
    char addressText[32];
    std::snprintf(pointerText, sizeof(pointerText), "%0*zX", static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<size_t>(pointer));
    std::snprintf(addressText, sizeof(addressText), "%0*zX", static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<size_t>(address));
    char line[256];
    std::snprintf(line, sizeof(line), "exception %s(%s,%d): excode=0x%x, pid=%d, eip=%s ---", name,
                  pointerText, count, code, static_cast<int>(GetCurrentProcessId()), addressText);
    return line;
}

TEST(Guard, NestedGuardsReportInnermostFirstAndPassTheSameCodeOn) {
    LogCapture capture;
    int marker = 0;
    const pxtest::RaisedException caught = pxtest::raisedException([&] {
        PX_GUARDED("DecoderImpl::Decode", nullptr, 0, [&] {
            PX_GUARDED("stream_read", &marker, 16, [] { ns17::raiseException(PIXORA_E_READ_FAILED); });
        });
    });
    ASSERT_EQ(caught.code, PIXORA_E_READ_FAILED);
    std::string inner = guardLine("stream_read", &marker, 16, caught.code, caught.address);
    std::string outer = guardLine("DecoderImpl::Decode", nullptr, 0, caught.code, caught.address);
    EXPECT_EQ(capture.messages('E'),
              (std::vector<std::string>{inner, inner, inner, outer, outer, outer}));
    EXPECT_NE(inner.find("excode=0x8007006d"), std::string::npos);
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.location.substr(0, line.location.find(':')), "exception_guard_test.cpp");
    }
}

// As the viewer's own Read raises it: no filter ran before the raise.
TEST(Guard, FailureThrownPastTheLibraryIsReportedOncePerGuard) {
    LogCapture capture;
    int marker = 0;
    const pxtest::RaisedException thrown{0xE0000001, &marker};
    auto nested = [&](auto&& innermost) {
        return pxtest::raisedException([&] {
            PX_GUARDED("DecoderImpl::Decode", nullptr, 0, [&] {
                PX_GUARDED("stream_read", &marker, 16, innermost);
            });
        });
    };
    const auto raiseAsViewer = [&] { pxhost::raiseAsViewer(thrown.code, thrown.address); };
    const pxtest::RaisedException caught = nested(raiseAsViewer);
    EXPECT_EQ(caught.code, thrown.code);
#ifndef _WIN32  // on Windows the system records where RaiseException ran
    EXPECT_EQ(caught.address, thrown.address);
#endif
    const std::string inner = guardLine("stream_read", &marker, 16, caught.code, caught.address);
    const std::string outer = guardLine("DecoderImpl::Decode", nullptr, 0, caught.code, caught.address);
    EXPECT_EQ(capture.messages('E'),
              (std::vector<std::string>{inner, inner, inner, outer, outer, outer}));

    // A raised failure after it is still reported once per guard, not twice.
    capture.clear();
    const pxtest::RaisedException raised = nested([] { ns17::raiseException(PIXORA_E_READ_FAILED); });
    EXPECT_EQ(capture.messages('E').size(), 6u);
    capture.clear();
    nested(raiseAsViewer);
    EXPECT_EQ(capture.messages('E').size(), 6u);
    EXPECT_EQ(raised.code, PIXORA_E_READ_FAILED);
}

TEST(Guard, FiltersRunBeforeScopesInsideUnwind) {
    LogCapture capture;
    EXPECT_EQ(pxtest::raisedCode([] {
                  PX_GUARDED("Decoder::Decode", nullptr, 0, [] {
                      PX_TRACE_SCOPE("Inner::Op");
                      ns17::raiseException(PIXORA_E_INVALID_DATA);
                  });
              }),
              PIXORA_E_INVALID_DATA);
    auto messages = capture.messages();
    EXPECT_EQ(messages.front(), "{ Inner::Op");
#ifdef _WIN32
    // A structured exception runs no destructor of g++ code: no exit line.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages.back().find("exception Decoder::Decode"), std::string::npos);
#else
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages.back(), "} Inner::Op");
#endif
}

TEST(Guard, NormalBodyLogsNothingAndReturnsItsResult) {
    LogCapture capture;
    EXPECT_EQ(PX_GUARDED("DecoderImpl::SetOption", nullptr, 0, [] { return 7; }), 7);
    EXPECT_TRUE(capture.lines().empty());
    // The guard is gone once its body returned: a later failure is not reported by it.
    EXPECT_EQ(pxtest::raisedCode([] { ns17::raiseException(PIXORA_E_INFLATE_FAILED); }),
              PIXORA_E_INFLATE_FAILED);
    EXPECT_TRUE(capture.lines().empty());
}

std::uint32_t g_extraSeen = 0;

TEST(Guard, ExtraFilterRunsAfterTheThreeLines) {
    LogCapture capture;
    g_extraSeen = 0;
    auto extra = [](const ns17::ExceptionInfo& info) {
        g_extraSeen = info.code;
        PX_LOG_NOLOC(ns17::LOG_I, "extra");
    };
    EXPECT_EQ(pxtest::raisedCode([&] {
                  ns17::guarded("DecoderImpl::Decode", nullptr, 0, "f.cpp", 1,
                                [] { ns17::raiseException(PIXORA_E_NO_INFLATER); }, extra);
              }),
              PIXORA_E_NO_INFLATER);
    EXPECT_EQ(g_extraSeen, PIXORA_E_NO_INFLATER);
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3], "extra");
}

int g_releases = 0;

void countRelease(void* context) {
    ++g_releases;
    *static_cast<int*>(context) = 0;
}

// What an owner in flight is handed back: once as a failure passes through
// (on Windows in the unwind of the viewer's handler), never on a normal exit.
TEST(UnwindRelease, RunsOnceAsAFailurePassesAndNotOnANormalExit) {
    int held = 1;
    g_releases = 0;
    EXPECT_EQ(ns17::releasedOnUnwind(&countRelease, &held, [] { return 5; }), 5);
    EXPECT_EQ(g_releases, 0);
    EXPECT_EQ(held, 1);

    LogCapture capture;
    const std::uint32_t code = pxtest::raisedCode([&] {
        ns17::releasedOnUnwind(&countRelease, &held, [] {
            PX_GUARDED("DecoderImpl::SetOption", nullptr, 0, [] { ns17::raiseException(PIXORA_E_NO_INFLATER); });
        });
    });
    EXPECT_EQ(code, PIXORA_E_NO_INFLATER);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(capture.messages('E').size(), 3u);
    // The record is off the chain: a later failure does not release again.
    EXPECT_EQ(pxtest::raisedCode([] { ns17::raiseException(PIXORA_E_READ_FAILED); }), PIXORA_E_READ_FAILED);
    EXPECT_EQ(g_releases, 1);
}

}  // namespace
