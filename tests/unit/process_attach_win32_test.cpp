// Loading and unloading a copy of PixoraMobile.dll in a directory of its own:
// the log directory and files beside it, the header lines, the switch in
// info.ini, and the trace of the unload with the log file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "library_copy.h"
#include "loaded_copy_decode.h"
#include "log_capture.h"
#include "long_folder.h"
#include "pixora_build_date.h"
#include "pixora/PixoraMobile.h"
#include "under_wine.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

class ProcessAttach : public pxtest::LibraryCopy {
protected:
    fs::path newLogFile() const {
        const std::regex name("PixoraMobile-[0-9]{8}\\.[0-9]{4}-pid" + std::to_string(GetCurrentProcessId()) + "\\.log");
        for (const auto& file : pxtest::namesIn(logDirectory())) {
            if (std::regex_match(file, name)) return logDirectory() / file;
        }
        return {};
    }
    void loadAndUnload() const {
        HMODULE module = LoadLibraryA(library().string().c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(FreeLibrary(module));
    }
};

TEST_F(ProcessAttach, KeepsTheNewestTenOldLogFilesBesidesTheNewOne) {
    writeOldLogFiles();
    loadAndUnload();
    const auto names = pxtest::namesIn(logDirectory());
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "PixoraMobile-20000101.0002-pid1.log");
    const std::string log = pxtest::fileText(newLogFile());
    EXPECT_EQ(log.find("file removed"), std::string::npos) << "the removals come before the file";
}

TEST_F(ProcessAttach, WritesTheHeaderAndTracesTheUnloadWithTheFileLeftOpen) {
    loadAndUnload();
    const fs::path file = newLogFile();
    ASSERT_FALSE(file.empty());
    std::vector<std::string> lines;
    std::vector<std::string> header9;  // the information lines; warnings come between them
    std::istringstream text(pxtest::fileText(file));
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
        "\t BuildTime: " PIXORA_BUILD_DATE ": " PIXORA_BUILD_TIME,  // the date and time of the version's build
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

// A copy in a folder its process cannot write, as an installed library's is
// for its user. Under Wine the process runs as a Unix user, root here, whom
// only an immutable folder refuses: Wine starts the Unix chattr (and chmod,
// for another user) on the folder's Unix path.
class UnwritableLibraryFolder : public ProcessAttach {
protected:
    void TearDown() override {
        if (!m_unixFolder.empty()) {
            runUnix("/usr/bin/chattr -i");
            runUnix("/bin/chmod 755");
            becomes(true);
        }
        ProcessAttach::TearDown();
    }

    // False when the folder stays writable.
    bool makeUnwritable() {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
        char* name = unixName != nullptr ? unixName(m_directory.wstring().c_str()) : nullptr;
        if (name == nullptr) return false;
        m_unixFolder = name;
        HeapFree(GetProcessHeap(), 0, name);
        runUnix("/bin/chmod 555");
        runUnix("/usr/bin/chattr +i");
        return becomes(false);
    }

private:
    // Wine runs a Unix program that CreateProcess is given, but its process
    // handle may be signalled before the program is done (and its exit code is
    // not the program's): the folder is watched until it has changed, up to 10 s.
    bool becomes(bool writable) const {
        const std::wstring probe = (m_directory / "probe").wstring();
        for (int i = 0; i < 200; ++i) {
            const bool made = CreateDirectoryW(probe.c_str(), nullptr) != FALSE;
            const bool refused = !made && GetLastError() != ERROR_ALREADY_EXISTS;
            if (made) RemoveDirectoryW(probe.c_str());
            if (writable ? made : refused) return true;
            Sleep(50);
        }
        return false;
    }
    void runUnix(const std::string& command) const {
        std::string line = command + " \"" + m_unixFolder + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }

    std::string m_unixFolder;
};

TEST_F(UnwritableLibraryFolder, LoadsAndDecodesWithTheLogOnTheDebuggerOutput) {
    if (!pxtest::underWine()) GTEST_SKIP() << "needs a folder the user cannot write: measured under Wine";
    ASSERT_TRUE(makeUnwritable());
    pxtest::LogCapture log;
    HMODULE module = LoadLibraryA(library().string().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(pxtest::decodesAPlainFrame(module));
    EXPECT_TRUE(FreeLibrary(module));
    const std::vector<std::string> errors = log.messages('E');
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& error) {
                                return std::regex_match(error, std::regex("mkdir\\(.*\\\\pixoralog\\): errno=13"));
                            }),
              1);
    EXPECT_TRUE(log.contains("- PixoraMobile -------------------------------------------"));
    EXPECT_FALSE(fs::exists(logDirectory()));
}

// The debug command's dump of a copy in a long folder: the folder whole and
// the end of the name cut, so that the path stays within 259 characters. Up to
// 242 characters the folder leaves room for the DLL's own path within 259. A
// cut that ends in the extension's dot loses it, as Windows names do.
TEST_F(ProcessAttach, ADumpInALongFolderKeepsTheFolderAndCutsTheEndOfTheName) {
    std::vector<size_t> lengths{224};
    for (size_t length = 233; length <= 242; ++length) lengths.push_back(length);
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        const fs::path folder = pxtest::folderOfLength(m_directory, length);
        ASSERT_EQ(folder.string().size(), length);
        fs::create_directories(folder);
        const fs::path copy = folder / "PixoraMobile.dll";
        fs::copy_file(library(), copy);
        HMODULE module = LoadLibraryA(copy.string().c_str());
        ASSERT_NE(module, nullptr);
        const auto setDebug = pxtest::exportedBy<decltype(&Pixora_SetDebug)>(module, "Pixora_SetDebug");
        ASSERT_NE(setDebug, nullptr);
        DebugRequest request{};
        request.command = 3;
        EXPECT_EQ(setDebug(&request), 1);
        EXPECT_TRUE(FreeLibrary(module));
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path() != copy) written.push_back(entry.path());
        }
        ASSERT_EQ(written.size(), 1u);
        const size_t nameLength = 259 - length - 1;
        EXPECT_TRUE(std::regex_match(written[0].filename().string(),
                                     std::regex(pxtest::dumpNameStart("PixoraMobile", nameLength, GetCurrentProcessId()))))
            << written[0].filename();
        EXPECT_EQ(written[0].filename().string().size(),
                  pxtest::cutDumpName("PixoraMobile", GetCurrentProcessId(), nameLength).size());
    }
}

TEST_F(ProcessAttach, TheSwitchOffWritesNoDirectory) {
    switchTheLogFileOff();
    loadAndUnload();
    EXPECT_FALSE(fs::exists(logDirectory()));
}

}  // namespace
