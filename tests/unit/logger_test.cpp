#include "utils/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "death_test_output.h"
#include "log_capture.h"
#include "raised_code.h"
#include "under_wine.h"
#include "posix/host.h"
#include "utils/exception_guard.h"
#include "win32.h"

namespace {

using pxtest::LogCapture;

std::string rawLine(const LogCapture& capture, size_t index) {
    return capture.lines().at(index).text + "\n";
}

// The header as the logger must build it, with a placeholder for the time.
std::string expectedHeader(char letter, const std::string& indent) {
    char header[128];
    std::snprintf(header, sizeof(header), "%c.%d:%-*d TIME %.4s ", letter,
                  static_cast<int>(GetCurrentProcessId()), ns17::threadIdColumnWidth(),
                  static_cast<int>(GetCurrentThreadId()), indent.c_str());
    return header;
}

std::string withoutTime(std::string line) {
    static const std::regex time(" [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ");
    return std::regex_replace(line, time, " TIME ", std::regex_constants::format_first_only);
}

struct LayoutCase {
    int level;
    std::string indent;
    const char* file;
    std::string message;
    std::string expectedTail;  // after the header
};

class LineLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(LineLayout, MatchesTheFormatToTheCharacter) {
    const LayoutCase& c = GetParam();
    LogCapture capture;
    ns17::logPrint(c.level, c.indent.c_str(), c.file, 42, "%s", c.message.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(withoutTime(rawLine(capture, 0)),
              expectedHeader("VDIWEF"[c.level], c.indent) + c.expectedTail);
}

const std::string kLong1023(1023, 'a');
const std::string kLong1024(1024, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLayout,
    testing::Values(LayoutCase{0, "    ", "Canvas.cpp", "hello", "hello at Canvas.cpp:42\n"},
                    LayoutCase{2, "    ", nullptr, "no location", "no location\n"},
                    LayoutCase{4, "        ", "a.cpp", "cut indent", "cut indent at a.cpp:42\n"},
                    LayoutCase{1, "", nullptr, "empty indent", "empty indent\n"},
                    LayoutCase{5, "    ", "x.cpp", kLong1023, kLong1023 + " at x.cpp:42\n"},
                    LayoutCase{3, "    ", "x.cpp", kLong1024,
                               std::string(1023, 'b') + " at x.cpp:42\n"}));

TEST(Logger, CutsALongLocationSuffixAt255Characters) {
    LogCapture capture;
    std::string file(300, 'f');
    ns17::logPrint(0, "    ", file.c_str(), 7, "m");
    std::string expected = (" at " + file + ":7\n").substr(0, 255);
    std::string line = capture.lines().at(0).text;
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected);
}

TEST(Logger, ThreadIdColumnPadsToItsWidthAndNeverCuts) {
    LogCapture capture;
    ns17::logPrint(0, "    ", nullptr, 0, "x");
    std::string tid = std::to_string(GetCurrentThreadId());
    std::string text = capture.lines().at(0).text;
    size_t colon = text.find(':');
    size_t width = std::max<size_t>(tid.size(), static_cast<size_t>(ns17::threadIdColumnWidth()));
    EXPECT_EQ(text.substr(colon + 1, width + 1), (tid + std::string(width - tid.size(), ' ')) + " ");
}

TEST(Logger, PointersAreUpperCaseHexZeroPaddedAndNullStringsPrintNull) {
    LogCapture capture;
    const char* none = nullptr;
    ns17::logPrint(0, "    ", nullptr, 0, "%p|%p|%s|%d%%", reinterpret_cast<void*>(0xabc12),
                   static_cast<void*>(nullptr), none, 5);
    std::string zeros(2 * sizeof(void*), '0');
    std::string pointer = zeros.substr(5) + "ABC12";
    EXPECT_EQ(capture.messages().at(0), pointer + "|" + zeros + "|(null)|5%");
}

// One set of rules on every platform: GNU printf's %zu and %lld (mingw's
// own printf on Windows, not the Microsoft run time's), %p in the Windows
// form, %S a wide string in a narrow format.
TEST(Logger, SizesPointersAndWideTextPrintAlikeEverywhere) {
    LogCapture capture;
    ns17::logPrint(2, "    ", nullptr, 0, "%zu|%p|%S|%lld", std::size_t{3000000000u},
                   reinterpret_cast<void*>(0xabc12), L"wide", -5LL);
    const std::string pointer = std::string(2 * sizeof(void*) - 5, '0') + "ABC12";
    EXPECT_EQ(capture.messages().at(0), "3000000000|" + pointer + "|wide|-5");
}

TEST(Logger, WideLinesHaveTheSameLayout) {
    LogCapture capture;
    ns17::logPrintW(4, "    ", "w.cpp", 3, L"wide %s and %S %d", L"text", "narrow", 9);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(withoutTime(rawLine(capture, 0)),
              expectedHeader('E', "    ") + "wide text and narrow 9 at w.cpp:3\n");
}

#ifndef _WIN32  // Windows records no console attributes
TEST(Logger, ConsoleColourFollowsTheLevel) {
    struct Case {
        int level;
        std::vector<WORD> attributes;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {2, {}}, {3, {0x0E, 0x07}}, {4, {0x0C, 0x07}},
                          {5, {0x0C, 0x07}}};
    for (const Case& c : cases) {
        pxhost::clearConsoleAttributes();
        ns17::logPrint(c.level, "    ", nullptr, 0, "colour");
        EXPECT_EQ(pxhost::consoleAttributes(), c.attributes) << "level " << c.level;
    }
}
#endif

TEST(Logger, DebugPrintPassesTheTextAlone) {
    LogCapture capture;
    ns17::debugPrint("set decode%d", 2);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "set decode2");
}

// Wine's system texts are its own (measured: "File not found." for 2, "Call
// failed." for 0x80004005, "Access denied." for 5): under Wine the forms of
// the prefix are checked, the texts of Windows elsewhere.
std::string systemText(const char* windowsText) {
    return pxtest::underWine() ? std::string() : windowsText;
}

std::string withoutWineText(const char* text) {
    const std::string whole = text;
    return pxtest::underWine() ? whole.substr(0, whole.find("): ") + 3) : whole;
}

TEST(Logger, ErrorTextBothForms) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(withoutWineText(ns17::errorText(0).text),
              "Error(2): " + systemText("The system cannot find the file specified."));
    EXPECT_EQ(withoutWineText(ns17::errorText(0x80004005).text),
              "Error(0x80004005): " + systemText("Unspecified error"));
    EXPECT_STREQ(ns17::errorText(54321).text, "Error(54321): ");
}

TEST(Logger, SyscallFailureIsTwoLinesWithTheErrorTextTakenFirst) {
    LogCapture capture;
    SetLastError(ERROR_ACCESS_DENIED);
    PX_LOG_SYSCALL_FAILED("CreateDirectoryA(%s)", "x");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "CreateDirectoryA(x)");
    EXPECT_FALSE(lines[0].location.empty());
    EXPECT_EQ(withoutWineText(lines[1].message.c_str()),
              "    : Error(5): " + systemText("Access is denied."));
    EXPECT_TRUE(lines[1].location.empty());
}

class LogFiles : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("pixora-logger-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        ns17::logOpenFile("", 0, true);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(LogFiles, OpenWritesEveryLineAtOnceAndEmptyPathClosesIt) {
    std::string path = (dir / "a.log").string();
    ASSERT_TRUE(ns17::logOpenFile(path.c_str(), 0, true));
    LogCapture capture;
    ns17::logPrint(2, "    ", "f.cpp", 1, "first");
    ns17::logPrint(4, "    ", nullptr, 0, "second");
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, rawLine(capture, 0) + rawLine(capture, 1));

    EXPECT_TRUE(ns17::logOpenFile("", 0, true));
    ns17::logPrint(2, "    ", nullptr, 0, "third");
    std::ifstream again(path);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
    EXPECT_FALSE(ns17::logOpenFile((dir / "missing" / "b.log").string().c_str(), 0, true));
}

TEST_F(LogFiles, RemoveOldLogsKeepsTheNewestTen) {
    for (int files : {12, 10}) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (int i = 0; i < files; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "PixoraMobile_20261222_%02d.log", i);
            std::ofstream(dir / name) << "x";
        }
        std::ofstream(dir / "other.txt") << "x";
        LogCapture capture;
        std::string pattern = (dir / "PixoraMobile_*.log").string();
        ns17::removeOldLogs(pattern.c_str(), 10);

        std::vector<std::string> expected;
        for (int i = 0; i < files - 10; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "PixoraMobile_20261222_%02d.log", i);
            expected.push_back("file removed: " + (dir / name).string());
            EXPECT_FALSE(std::filesystem::exists(dir / name));
        }
        EXPECT_EQ(capture.messages('I'), expected);
        for (const auto& line : capture.lines()) {
            EXPECT_EQ(line.location.substr(0, line.location.find(':')), "logger_test.cpp");
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()),
                  11);
    }
}

TEST(TraceScope, LogsEntryWithLocationAndExitWithout) {
    LogCapture capture;
    {
        ns17::TraceScope scope("DecoderImpl::initObjects", "DecorderThread.cpp", 77);
        ns17::logPrint(1, "    ", nullptr, 0, "inside");
    }
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "{ DecoderImpl::initObjects");
    EXPECT_EQ(lines[0].location, "DecorderThread.cpp:77");
    EXPECT_EQ(lines[0].level, 'V');
    EXPECT_EQ(lines[2].message, "} DecoderImpl::initObjects");
    EXPECT_EQ(lines[2].location, "");
}

TEST(TraceScope, ExitLineWhenAFailureUnwindsOnlyOffWindows) {
    LogCapture capture;
    EXPECT_EQ(pxtest::raisedCode([] {
                  PX_TRACE_SCOPE("Outer::Op");
                  ns17::raiseException(PIXORA_E_READ_FAILED);
              }),
              PIXORA_E_READ_FAILED);
#ifdef _WIN32
    // A structured exception runs no destructor of g++ code, as with the real
    // product the viewer sees no exit line.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"{ Outer::Op"}));
#else
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"{ Outer::Op", "} Outer::Op"}));
#endif
}

#ifndef _WIN32  // assertFail's MessageBoxA is a real box on Windows that no test can answer
TEST(AssertFailDeathTest, LogsTheStackShowsTheBoxAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pxtest::debugOutputToStderr();
            ns17::assertFail("m_lock held");
        },
        "E\\.[0-9]+:.* +=> [0-9A-F]+:.*\\[Assertion failed!\\] m_lock held");
    EXPECT_DEATH(ns17::assertFail(nullptr), "\\[Assertion failed!\\] Assertion failed!");
}
#endif

}  // namespace
