// The crash handlers under Windows, in child processes: the report of a fatal
// fault in the log, the dump beside the module, and the chain to the filter
// that was installed before (which ends each child with a known code, before
// the system's handling would start a debugger).
#include "utils/zMiniDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "crash_faults.h"
#include "file_text.h"
#include "log_lines.h"
#include "program_dumps.h"
#include "utils/logger.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
using ns17::win32::zMiniDump;

fs::path logFile() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() / ("pixora.crash." + std::string(test->name()) + ".log");
}

LONG WINAPI endTheChild(EXCEPTION_POINTERS*) { ExitProcess(3); }

// The child's set-up: a filter before ours that ends the process (unless the
// test needs the chain to come back), the log in a file, the handlers
// installed, dumps named after this program.
void install(bool endAfterTheReport = true) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    if (endAfterTheReport) {
        SetUnhandledExceptionFilter(&endTheChild);
    }
    ns17::logOpenFile(logFile().string().c_str(), 0, true);
    zMiniDump::setUnhandledSEHandler(false);
    zMiniDump::setDumpModule(GetModuleHandleA(nullptr));
}

class CrashReport : public testing::Test {
protected:
    void SetUp() override {
        pxtest::removeProgramDumps();
        fs::remove(logFile());
    }
    void TearDown() override {
        pxtest::removeProgramDumps();
        fs::remove(logFile());
    }
};

TEST_F(CrashReport, ReadOfAddressZeroIsReportedDumpedAndChained) {
    EXPECT_EXIT(
        {
            install();
            pxtest::readNullPointer();
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    EXPECT_TRUE(std::regex_search(log, std::regex("--- SEH: 0xc0000005\\(pid=[0-9]+\\), eip=[0-9A-F]{8}"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("--- [^\n]*readNullPointer"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\tRead Address:  00000000\r?\n"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("dump: [^\n]*--[0-9]{12}-pid[0-9]+\\.dmp, ROI=\\(null\\)"))) << log;
    const auto written = pxtest::programDumps();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(pxtest::fileText(written[0]).substr(0, 4), "MDMP");
}

TEST_F(CrashReport, AnExecuteFaultIsDep) {
    EXPECT_EXIT(
        {
            install();
            void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
            pxtest::callDataPage(page);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_TRUE(std::regex_search(pxtest::fileText(logFile()), std::regex("\tDEP Address:  [0-9A-F]{8}\r?\n")))
        << pxtest::fileText(logFile());
}

TEST_F(CrashReport, AStackOverflowIsReportedFromASecondThreadWithoutAWalk) {
    EXPECT_EXIT(
        {
            install();
            pxtest::recurse(0);
        },
        testing::ExitedWithCode(3), "");
    const std::string log = pxtest::fileText(logFile());
    std::smatch installed;
    std::smatch reported;
    ASSERT_TRUE(std::regex_search(log, installed, std::regex("I\\.[0-9]+:([0-9]+) [^\n]*set seh"))) << log;
    ASSERT_TRUE(std::regex_search(log, reported, std::regex("E\\.[0-9]+:([0-9]+) [^\n]*--- SEH: 0xc00000fd"))) << log;
    EXPECT_NE(installed[1].str(), reported[1].str()) << "reported by the faulting thread";
    EXPECT_EQ(log.find("    => "), std::string::npos) << log;
    EXPECT_NE(log.find("dump: "), std::string::npos) << log;
    EXPECT_EQ(pxtest::programDumps().size(), 1u);
}

TEST_F(CrashReport, ASecondFatalFaultLogsTheFirstAndAborts) {
    EXPECT_EXIT(
        {
            install(false);
            zMiniDump::reportCrtFault();
            pxtest::readNullPointer();
        },
        [](int code) { return code != 0; }, "");
    EXPECT_TRUE(std::regex_search(pxtest::fileText(logFile()), std::regex("Old SException: [0-9A-F]{8},0xc0000417")))
        << pxtest::fileText(logFile());
}

TEST(CrashHandlers, RestoringPutsThePreviousFilterBack) {
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(&endTheChild);
    zMiniDump::setUnhandledSEHandler(false);
    EXPECT_EQ(ns17ex::_seh_handler, reinterpret_cast<void*>(&endTheChild));
    zMiniDump::restoreUnhandledSEHandler();
    EXPECT_EQ(SetUnhandledExceptionFilter(before), &endTheChild);
    EXPECT_EQ(ns17ex::_seh_handler, nullptr);
}

}  // namespace
