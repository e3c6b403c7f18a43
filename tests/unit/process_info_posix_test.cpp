// The three header texts, each checked against what the system reports by
// other means: the uname command, /proc/self/maps, /proc/self/stat and the
// account database file.
#include "utils/processutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "command_output.h"
#include "log_capture.h"
#include "log_lines.h"
#include "utils/osinfo.h"
#include "win32.h"

namespace {

// The first line a command prints.
std::string lineOf(const char* command) {
    const std::string output = pxtest::commandOutput(command);
    return output.substr(0, output.find('\n'));
}

TEST(OsVersionString, IsTheSystemNameAndTheReleaseNumbers) {
    const std::string release = lineOf("uname -r");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_search(release, numbers, std::regex("^([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
    EXPECT_EQ(ns17::osVersionString(), lineOf("uname -s") + "-" + numbers[1].str() + "." +
                                           numbers[2].str() + "." + numbers[3].str());
}

struct Mapping {
    std::uintptr_t start, end;
    std::string path;
};

std::vector<Mapping> mappings() {
    std::vector<Mapping> result;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const size_t dash = range.find('-');
        result.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                          std::stoull(range.substr(dash + 1), nullptr, 16), path});
    }
    return result;
}

TEST(ModuleRangeText, SpansTheModulesMappings) {
    for (const char* name : {"libc", "libpixora_platform"}) {
        HMODULE module = GetModuleHandleA(name);
        ASSERT_NE(module, nullptr) << name;
        char path[MAX_PATH];
        ASSERT_NE(GetModuleFileNameA(module, path, sizeof(path)), 0u);
        const std::string real = std::filesystem::canonical(path).string();

        // From its file's first mapping to past its last, or into the
        // anonymous mapping after it that holds the rest of its zero-filled data.
        const auto maps = mappings();
        std::uintptr_t first = 0, fileEnd = 0, anonymousEnd = 0;
        for (size_t i = 0; i < maps.size(); ++i) {
            if (maps[i].path == real) {
                if (first == 0) first = maps[i].start;
                fileEnd = maps[i].end;
                anonymousEnd = i + 1 < maps.size() && maps[i + 1].path.empty() &&
                                       maps[i + 1].start == fileEnd
                                   ? maps[i + 1].end
                                   : fileEnd;
            }
        }
        ASSERT_NE(first, 0u) << real;
        const std::string text = ns17::moduleRangeText(module);
        std::smatch fields;
        ASSERT_TRUE(std::regex_match(text, fields, std::regex("Range=([0-9A-F]+)\\(([0-9A-F]+),([0-9A-F]+)\\), Path=(.*)")))
            << text;
        EXPECT_EQ(fields[1].str(), pxtest::pointerText(module));
        EXPECT_EQ(std::stoull(fields[2], nullptr, 16), first) << name;
        const std::uintptr_t end = std::stoull(fields[3], nullptr, 16);
        EXPECT_GE(end, fileEnd) << name;
        EXPECT_LE(end, anonymousEnd) << name;
        EXPECT_EQ(fields[4].str(), path);
    }
}

TEST(ModuleRangeText, ANonModuleGivesZerosAndTheFailureLines) {
    int local = 0;
    pxtest::LogCapture capture;
    const std::string zero = pxtest::pointerText(nullptr);
    EXPECT_EQ(ns17::moduleRangeText(reinterpret_cast<HMODULE>(&local)),
              "Range=" + pxtest::pointerText(&local) + "(" + zero + "," + zero + "), Path=");
    const auto messages = capture.messages('E');
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], "GetModuleInformation(module=" + pxtest::pointerText(&local) + ")");
}

std::string accountOf(uid_t uid) {
    std::ifstream accounts("/etc/passwd");
    for (std::string line; std::getline(accounts, line);) {
        std::istringstream fields(line);
        std::string name, password, id;
        std::getline(fields, name, ':');
        std::getline(fields, password, ':');
        std::getline(fields, id, ':');
        if (id == std::to_string(uid)) return name;
    }
    return "???";
}

int sessionFromProc() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid pgrp session ...
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string state;
    int parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    return session;
}

TEST(ProcessInfoText, NamesTheProcessTimeUserAndSessions) {
    const std::time_t before = std::time(nullptr);
    const std::string text = ns17::processInfoText();
    std::smatch fields;
    ASSERT_TRUE(std::regex_match(
        text, fields,
        std::regex("PId=([0-9]+), Exectime=([0-9]{4})-([0-9]{2})-([0-9]{2}),([0-9]{2}):([0-9]{2}):([0-9]{2}), "
                   "User=(.*), Session\\(Active/Process\\)=(-?[0-9]+)/(-?[0-9]+)")))
        << text;
    EXPECT_EQ(std::stoi(fields[1]), static_cast<int>(getpid()));
    std::tm local{};
    local.tm_year = std::stoi(fields[2]) - 1900;
    local.tm_mon = std::stoi(fields[3]) - 1;
    local.tm_mday = std::stoi(fields[4]);
    local.tm_hour = std::stoi(fields[5]);
    local.tm_min = std::stoi(fields[6]);
    local.tm_sec = std::stoi(fields[7]);
    local.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&local), before)), 2.0);
    EXPECT_EQ(fields[8].str(), accountOf(geteuid()));
    EXPECT_EQ(fields[9].str(), "-1");
    EXPECT_EQ(std::stoi(fields[10]), sessionFromProc());
}

}  // namespace
