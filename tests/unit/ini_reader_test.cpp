#include "utils/INIReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "temp_current_directory.h"

namespace {

using pxtest::LogCapture;

void writeFile(const char* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct SwitchCase {
    const char* what;
    std::string file;
    int status;
    bool logSwitch;
    std::vector<std::string> errors;  // level-4 messages, in order
};

class LogSwitch : public testing::TestWithParam<SwitchCase> {};

TEST_P(LogSwitch, ReadsTheFileAsTheGrammarSays) {
    const SwitchCase& c = GetParam();
    pxtest::TempCurrentDirectory directory;
    writeFile("info.ini", c.file);
    LogCapture capture;
    ns17::INIReader reader("info.ini");
    EXPECT_EQ(reader.status(), c.status);
    EXPECT_EQ(reader.readBool("log", "EnablePixoraMobileLogFile", true), c.logSwitch);
    EXPECT_EQ(capture.messages('E'), c.errors);
}

const std::string kLongValue(250 - 2, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, LogSwitch,
    testing::Values(
        SwitchCase{"capitals", "[LOG]\nenablepixoramobilelogfile = OFF\n", 0, false, {}},
        SwitchCase{"comment after space", "[log]\nEnablePixoraMobileLogFile = 0 ; off\n", 0, false, {}},
        SwitchCase{"semicolon in value",
                   "[log]\nEnablePixoraMobileLogFile = 0;off\n",
                   0,
                   true,
                   {"Invalid value for EnablePixoraMobileLogFile@log: '0;off'"}},
        SwitchCase{"given twice",
                   "[log]\nEnablePixoraMobileLogFile=no\nenablepixoramobilelogfile=Yes\n",
                   0,
                   true,
                   {"Invalid value for EnablePixoraMobileLogFile@log: 'no\nyes'"}},
        SwitchCase{"bad lines 3 and 7",
                   "[log]\n\nfoo\n; note\n# note\nEnablePixoraMobileLogFile: false\nfoo\n",
                   3,
                   false,
                   {"Error on parsing line 3"}},
        SwitchCase{"byte-order mark",
                   "\xEF\xBB\xBF[log]\nEnablePixoraMobileLogFile=false\n",
                   1,
                   true,
                   {"Error on parsing line 1"}},
        SwitchCase{"line of 250 characters",
                   "[log]\nEnablePixoraMobileLogFile=false\nk=" + kLongValue + "\n",
                   4,
                   false,
                   {"Error on parsing line 4"}},
        SwitchCase{"unclosed section", "[log\nEnablePixoraMobileLogFile=false\n", 1, true,
                   {"Error on parsing line 1"}},
        SwitchCase{"empty value", "[log]\nEnablePixoraMobileLogFile=\n", 0, true, {}}),
    [](const testing::TestParamInfo<SwitchCase>& row) {
        std::string name = row.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(INIReader, MissingFileLogsOnceAndKeepsEveryFallback) {
    pxtest::TempCurrentDirectory directory;
    LogCapture capture;
    ns17::INIReader reader("info.ini");
    EXPECT_EQ(reader.status(), -1);
    EXPECT_TRUE(reader.readBool("log", "EnablePixoraMobileLogFile", true));
    EXPECT_EQ(reader.readString("log", "x", "fallback"), "fallback");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "Can not open file 'info.ini'");
    EXPECT_EQ(capture.lines()[0].level, 'E');
    EXPECT_EQ(capture.lines()[0].location.rfind("INIReader.cpp:", 0), 0u);
}

TEST(INIReader, KeysAreNameAtSectionInLowerCaseAndValuesKeepTheirCase) {
    EXPECT_EQ(ns17::INIReader::keyOf("Log", "EnableX"), "enablex@log");
    EXPECT_EQ(ns17::INIReader::keyOf("", "Top"), "top@");

    pxtest::TempCurrentDirectory directory;
    writeFile("info.ini",
              "top = Outside\n"
              "[" + std::string(50, 'S') + "]\n"
              "  Key  =  Mixed Case Value ; comment\n"
              "sep:;kept\n"
              "line = a\r\n"
              "line = \r\n");
    ns17::INIReader reader("info.ini");
    EXPECT_EQ(reader.status(), 0);
    EXPECT_EQ(reader.readString("", "TOP", ""), "Outside");
    const std::string cut(49, 's');
    EXPECT_EQ(reader.readString(cut.c_str(), "key", ""), "Mixed Case Value");
    EXPECT_EQ(reader.readString(std::string(50, 's').c_str(), "key", "none"), "none");
    EXPECT_EQ(reader.readString(cut.c_str(), "sep", ""), ";kept");
    EXPECT_EQ(reader.readString(cut.c_str(), "line", ""), "a\n");
}

TEST(INIReader, TheEightWordsInAnyCase) {
    pxtest::TempCurrentDirectory directory;
    writeFile("info.ini",
              "[s]\na=TRUE\nb=Yes\nc=on\nd=1\ne=False\nf=NO\ng=Off\nh=0\n");
    ns17::INIReader reader("info.ini");
    for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(reader.readBool("S", name, false)) << name;
    }
    for (const char* name : {"e", "f", "g", "h"}) {
        EXPECT_FALSE(reader.readBool("S", name, true)) << name;
    }
}

}  // namespace
