// A fresh temporary directory that is the current directory while alive, for
// tests whose code writes files into the current directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "win32.h"

namespace pxtest {

class TempCurrentDirectory {
public:
    TempCurrentDirectory() : m_previous(std::filesystem::current_path()) {
        // Named after the test and the process, so that parallel runs never meet.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("pixora.") + (test ? test->test_suite_name() : "test") + "." +
                           (test ? test->name() : "") + "." + std::to_string(GetCurrentProcessId());
        std::replace(name.begin(), name.end(), '/', '_');
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ~TempCurrentDirectory() {
        std::filesystem::current_path(m_previous);
        // Never a throw from here: under Wine a process that a tested program
        // started may still hold a file for a moment, and the folder is only
        // temporary.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempCurrentDirectory(const TempCurrentDirectory&) = delete;
    TempCurrentDirectory& operator=(const TempCurrentDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // The files in the directory, by name.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

}  // namespace pxtest
