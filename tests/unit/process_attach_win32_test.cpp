// Loading and unloading a copy of PixoraMobile.dll in a directory of its own:
// the log directory and files beside it, the header lines, the switch in
// info.ini, and the trace of the unload with the log file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "win32.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProcessAttach : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        m_directory = fs::temp_directory_path() / ("pixora.attach." + std::string(test->name()) + "." +
                                                   std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_directory);
        fs::create_directories(m_directory);
        fs::copy_file(PIXORA_LIBRARY_PATH, library());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_directory, ignored);
    }

    fs::path library() const { return m_directory / "PixoraMobile.dll"; }
    fs::path logDirectory() const { return m_directory / "pixoralog"; }
    fs::path newLogFile() const {
        const std::regex name("PixoraMobile-[0-9]{8}\\.[0-9]{4}-pid" + std::to_string(GetCurrentProcessId()) + "\\.log");
        for (const auto& file : namesIn(logDirectory())) {
            if (std::regex_match(file, name)) return logDirectory() / file;
        }
        return {};
    }
    void loadAndUnload() const {
        HMODULE module = LoadLibraryA(library().string().c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(FreeLibrary(module));
    }

    fs::path m_directory;
};

TEST_F(ProcessAttach, KeepsTheNewestTenOldLogFilesBesidesTheNewOne) {
    fs::create_directories(logDirectory());
    for (int i = 0; i < 12; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "PixoraMobile-20000101.00%02d-pid1.log", i);
        std::ofstream(logDirectory() / name) << "old\n";
    }
    loadAndUnload();
    const auto names = namesIn(logDirectory());
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "PixoraMobile-20000101.0002-pid1.log");
    const std::string log = textOf(newLogFile());
    EXPECT_EQ(log.find("file removed"), std::string::npos) << "the removals come before the file";
}

TEST_F(ProcessAttach, WritesTheHeaderAndTracesTheUnloadWithTheFileLeftOpen) {
    loadAndUnload();
    const fs::path file = newLogFile();
    ASSERT_FALSE(file.empty());
    std::vector<std::string> lines;
    std::vector<std::string> header9;  // the information lines; warnings come between them
    std::istringstream text(textOf(file));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (line.rfind("I.", 0) == 0 && header9.size() < 9) header9.push_back(line);
    }
    ASSERT_EQ(header9.size(), 9u);
    ASSERT_GE(lines.size(), 13u);
    const std::string header = "I\\.[0-9]+:[0-9]+ +[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}      ";
    const std::string expected[9] = {
        "-",
        "-",
        "- PixoraMobile -------------------------------------------",
        "\t Range=([0-9A-F]{8})\\(\\1,[0-9A-F]{8}\\), Path=.*PixoraMobile\\.dll",
        "\t .*process_attach_win32_test\\.exe",
        "\t BuildTime: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}: [0-9]{2}:[0-9]{2}:[0-9]{2}",
        "\t OsVer: [^ ]+-[0-9]+\\.[0-9]+\\.[0-9]+",
        "\t PId=[0-9]+, Exectime=[0-9-]{10},[0-9:]{8}, User=.+, Session\\(Active/Process\\)=-?[0-9]+/-?[0-9]+",
        "-----------------------------------------------------------",
    };
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(std::regex_match(header9[i], std::regex(header + expected[i]))) << i + 1 << ": " << header9[i];
    }
    const std::string tail = lines[lines.size() - 4] + "\n" + lines[lines.size() - 3] + "\n" +
                             lines[lines.size() - 2] + "\n" + lines.back();
    EXPECT_TRUE(std::regex_search(tail, std::regex("\\{ unloading at process_attach\\.cpp:[0-9]+\n"
                                                   ".*\\{ ns17::win32::zMiniDump::restoreUnhandledSEHandler at [^\n]*\n"
                                                   ".*\\} ns17::win32::zMiniDump::restoreUnhandledSEHandler\n"
                                                   ".*\\} unloading$")))
        << tail;
}

TEST_F(ProcessAttach, TheSwitchOffWritesNoDirectory) {
    std::ofstream(m_directory / "info.ini") << "[LOG]\nenablepixoramobilelogfile = off ; no file\n";
    loadAndUnload();
    EXPECT_FALSE(fs::exists(logDirectory()));
}

}  // namespace
