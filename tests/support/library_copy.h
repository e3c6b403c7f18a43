// A directory of its own for each case, holding a copy of the library to
// load, and what the library writes beside itself there: its log directory
// and info.ini. The suite defines PIXORA_LIBRARY_PATH.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "win32.h"

namespace pxtest {

class LibraryCopy : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        m_directory = std::filesystem::temp_directory_path() /
                      ("pixora.attach." + std::string(test->name()) + "." + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(m_directory);
        std::filesystem::create_directories(m_directory);
        std::filesystem::copy_file(std::filesystem::canonical(PIXORA_LIBRARY_PATH), library());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    std::filesystem::path library() const {
#ifdef _WIN32
        return m_directory / "PixoraMobile.dll";
#else
        return m_directory / "libPixoraMobile.so";
#endif
    }
    std::filesystem::path logDirectory() const { return m_directory / "pixoralog"; }

    // Twelve log files of an older process (pid 1), a minute apart from 00:00.
    void writeOldLogFiles() const {
        std::filesystem::create_directories(logDirectory());
        for (int i = 0; i < 12; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "PixoraMobile-20000101.00%02d-pid1.log", i);
            std::ofstream(logDirectory() / name) << "old\n";
        }
    }
    void switchTheLogFileOff() const {
        std::ofstream(m_directory / "info.ini") << "[LOG]\nenablepixoramobilelogfile = off ; no file\n";
    }

    std::filesystem::path m_directory;
};

}  // namespace pxtest
