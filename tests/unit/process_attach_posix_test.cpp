// Loading and unloading a copy of the library in a directory of its own, in
// child processes: the log directory and files beside it, the header lines,
// the switch in info.ini, and what unloading leaves behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "death_test_output.h"
#include "file_text.h"
#include "library_copy.h"
#include "pixora_build_date.h"
#include "loaded_copy_decode.h"
#include "pixora/PixoraMobile.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

bool logFileIsOpen() {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored).string().find("/pixoralog/") != std::string::npos) return true;
    }
    return false;
}

// Makes the folder one the process cannot write, as an installed library's is
// for its user: root writes anywhere its permissions are concerned, so for root
// a read-only view of the folder in a mount namespace of the process's own.
bool makeUnwritable(const fs::path& directory) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return false;
        }
    } else if (chmod(directory.c_str(), 0555) != 0) {
        return false;
    }
    return mkdir((directory / "probe").c_str(), 0777) != 0 && errno != EEXIST;
}

class ProcessAttach : public pxtest::LibraryCopy {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        LibraryCopy::SetUp();
    }

    // The one log file this test's child wrote.
    fs::path newLogFile() const {
        for (const auto& name : pxtest::namesIn(logDirectory())) {
            if (std::regex_match(name, std::regex("PixoraMobile-[0-9]{8}\\.[0-9]{4}-pid[0-9]+\\.log")) &&
                name.find("-pid1.log") == std::string::npos) {
                return logDirectory() / name;
            }
        }
        return {};
    }
    void load() const {
        pxtest::debugOutputToStderr();
        if (LoadLibraryA(library().c_str()) == nullptr) {
            std::fputs("not loaded\n", stderr);
        }
    }
};

TEST_F(ProcessAttach, KeepsTheNewestTenOldLogFilesBesidesTheNewOne) {
    writeOldLogFiles();
    const std::string removed = "file removed: " + (logDirectory() / "PixoraMobile-20000101.00").string();
    EXPECT_EXIT(
        {
            load();
            _exit(0);
        },
        testing::ExitedWithCode(0),
        removed + "00-pid1\\.log at process_attach\\.cpp:[0-9]+\n(.|\n)*" + removed +
            "01-pid1\\.log at process_attach\\.cpp:[0-9]+\n");
    const auto names = pxtest::namesIn(logDirectory());
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "PixoraMobile-20000101.0002-pid1.log");
    EXPECT_FALSE(newLogFile().empty());
}

TEST_F(ProcessAttach, WritesTheNineHeaderLinesInOrderAndForm) {
    EXPECT_EXIT(
        {
            load();
            _exit(0);
        },
        testing::ExitedWithCode(0), "- PixoraMobile -------------------------------------------");
    const fs::path file = newLogFile();
    ASSERT_FALSE(file.empty());
    std::vector<std::string> lines;
    std::istringstream text(pxtest::fileText(file));
    for (std::string line; std::getline(text, line) && lines.size() < 9;) lines.push_back(line);
    ASSERT_EQ(lines.size(), 9u);
    const std::string header = "I\\.[0-9]+:[0-9]+ +[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}      ";
    const std::string pointer = "[0-9A-F]{16}";
    const std::string expected[9] = {
        "-",
        "-",
        "- PixoraMobile -------------------------------------------",
        "\t Range=(" + pointer + ")\\(\\1," + pointer + "\\), Path=" + library().string(),
        "\t .*/process_attach_posix_test",
        "\t BuildTime: " PIXORA_BUILD_DATE ": " PIXORA_BUILD_TIME,  // the date and time of the version's build
        "\t OsVer: Linux-[0-9]+\\.[0-9]+\\.[0-9]+",
        "\t PId=[0-9]+, Exectime=[0-9]{4}-[0-9]{2}-[0-9]{2},[0-9]{2}:[0-9]{2}:[0-9]{2}, User=.+, "
        "Session\\(Active/Process\\)=-1/[0-9]+",
        "-----------------------------------------------------------",
    };
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(header + expected[i]))) << i + 1 << ": " << lines[i];
    }
}

// Line 5 holds the host's path up to 259 characters.
TEST_F(ProcessAttach, TheHostLineTakes259CharactersOfALongPath) {
    std::string folder = m_directory.string();
    while (folder.size() < 280) folder += "/" + std::string(100, 'h');
    const fs::path host = fs::path(folder) / "host";
    fs::create_directories(host.parent_path());
    fs::copy_file(PIXORA_LOAD_HOST, host);
    EXPECT_EQ(pxtest::commandOutput(host.string() + " " + library().string() + " 2>&1; echo $?"), "0\n");
    std::istringstream text(pxtest::fileText(newLogFile()));
    std::string line;
    for (int i = 0; i < 5; ++i) std::getline(text, line);
    const std::string expected = "\t " + host.string().substr(0, 259);
    ASSERT_GE(line.size(), expected.size());
    EXPECT_EQ(line.substr(line.size() - expected.size() - 1), " " + expected) << line;
}

TEST_F(ProcessAttach, TheSwitchOffWritesNoDirectoryAndTheHeaderToTheDebuggerOnly) {
    switchTheLogFileOff();
    EXPECT_EXIT(
        {
            load();
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "- PixoraMobile -------------------------------------------\n(.|\n)*\t OsVer: (.|\n)*"
        "-----------------------------------------------------------\n");
    EXPECT_FALSE(fs::exists(logDirectory()));
}

TEST_F(ProcessAttach, LoadsAndDecodesWhereTheLogDirectoryCannotBeMade) {
    EXPECT_EXIT(
        {
            if (!makeUnwritable(m_directory)) {
                std::fputs("the folder stays writable\n", stderr);
                _exit(2);
            }
            pxtest::debugOutputToStderr();
            HMODULE module = LoadLibraryA(library().c_str());
            if (module != nullptr && pxtest::decodesAPlainFrame(module)) std::fputs("decoded\n", stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "mkdir\\(" + logDirectory().string() + "\\): errno=(13|30) at process_attach\\.cpp:[0-9]+\n(.|\n)*"
        "- PixoraMobile -------------------------------------------\n(.|\n)*\ndecoded\n");
    fs::permissions(m_directory, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_FALSE(fs::exists(logDirectory()));
}

// The library's path is the one it was loaded by, made whole at the load:
// after the viewer changes its directory, the header, the module text of a
// report and the dump still name the library's own folder.
TEST_F(ProcessAttach, ARelativeLoadKeepsTheFullPathAfterTheDirectoryChanges) {
    const fs::path copy = m_directory / "lib2" / "libPixoraMobile.so";
    fs::create_directories(copy.parent_path());
    fs::rename(library(), copy);
    const std::string path = copy.string();
    EXPECT_EXIT(
        {
            pxtest::debugOutputToStderr();
            if (chdir(m_directory.c_str()) != 0) _exit(2);
            HMODULE module = LoadLibraryA("./lib2/libPixoraMobile.so");
            if (module == nullptr || chdir("/") != 0) _exit(3);
            const auto setDebug = pxtest::exportedBy<decltype(&Pixora_SetDebug)>(module, "Pixora_SetDebug");
            DebugRequest request{};
            request.command = 3;
            setDebug(&request);
            _exit(0);
        },
        testing::ExitedWithCode(0),
        ", Path=" + path + "\n(.|\n)*--- [^\n]*, " + path + "\\(base:[0-9A-F]+,ver=[0-9]+\\.[0-9.]+\\)\n"
        "(.|\n)*dump: " + (copy.parent_path() / "libPixoraMobile--").string() + "[0-9]{12}-pid[0-9]+\\.dmp, ");
    std::vector<std::string> dumps;
    for (const auto& name : pxtest::namesIn(copy.parent_path())) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dmp") dumps.push_back(name);
    }
    EXPECT_EQ(dumps.size(), 1u);
}

TEST_F(ProcessAttach, UnloadingTracesPutsTheHandlersBackAndLeavesTheLogOpen) {
    EXPECT_EXIT(
        {
            signal(SIGSEGV, &pxtest::ownHandler);
            load();
            FreeLibrary(GetModuleHandleA(library().c_str()));
            if (logFileIsOpen()) std::fputs("log still open\n", stderr);
            raise(SIGSEGV);
        },
        testing::ExitedWithCode(7), "\\} unloading\n(.|\n)*log still open\nown handler\n");
    const std::string log = pxtest::fileText(newLogFile());
    EXPECT_TRUE(std::regex_search(
        log, std::regex("V[^\n]*\\{ unloading at process_attach\\.cpp:[0-9]+\n"
                        "V[^\n]*\\{ ns17::win32::zMiniDump::restoreUnhandledSEHandler at zMiniDump\\.cpp:[0-9]+\n"
                        "V[^\n]*\\} ns17::win32::zMiniDump::restoreUnhandledSEHandler\n"
                        "V[^\n]*\\} unloading\n$")))
        << log;
}

}  // namespace
