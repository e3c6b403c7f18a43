// The dumps a viewer's process gets through the exported API: the update
// guard's "decode-encmsg.dmp" in the current directory, the crash test of
// debug command 3 and a stack overflow on a viewer's thread beside the
// library, read back with the minidump reader, and the name of that dump
// beside a copy in a long folder.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "child_process.h"
#include "crash_faults.h"
#include "decoder_options.h"
#include "command_output.h"
#include "loaded_copy_decode.h"
#include "log_capture.h"
#include "long_folder.h"
#include "posix/host.h"
#include "raised_code.h"
#include "sender/plain_frame_message.h"
#include "temp_current_directory.h"
#include "viewer_session.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
const fs::path kTools = PIXORA_MINIDUMP_TOOLS;

std::string walk(const fs::path& dump) {
    return pxtest::commandOutput((kTools / "minidump_stackwalk").string() + " " + dump.string() + " 2>/dev/null");
}

TEST(UpdateGuardDump, AHostileUpdateLeavesDecodeEncmsgDmpInTheCurrentDirectory) {
    pxtest::TempCurrentDirectory directory;
    pxtest::ByteStream stream;
    pxtest::ViewerSession session(pxtest::screenOptions('X', 16, 8, 32, 32, &stream));
    IDecoder* decoder = session.decoder();
    ASSERT_NE(decoder, nullptr);
    const sender::PlainFrame frame = sender::makePlainFrame(std::vector<std::uint8_t>(16 * 8 * 4, 1));
    stream.append(frame.payload);
    stream.failAt(100);
    EXPECT_EQ(pxtest::raisedCode([&] { decoder->Decode(&frame.header); }), PIXORA_E_READ_FAILED);

    const fs::path dump = directory.path() / "decode-encmsg.dmp";
    ASSERT_TRUE(fs::exists(dump));
    const std::string raw = pxtest::commandOutput((kTools / "minidump_dump").string() + " " + dump.string() + " 2>/dev/null");
    EXPECT_NE(raw.find("MD_EXCEPTION_STREAM"), std::string::npos) << raw;
    EXPECT_TRUE(std::regex_search(raw, std::regex("exception_code += 0x8007006d"))) << raw;
    const std::string stack = walk(dump);
    EXPECT_TRUE(std::regex_search(stack, std::regex("Thread 0 \\(crashed\\)\n 0  libPixoraMobile\\.so"))) << stack;
}

// The library's dumps of one process, beside the library.
std::vector<fs::path> dumpsBesideTheLibrary(int pid) {
    const fs::path library = fs::canonical(PIXORA_LIBRARY_PATH);
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(library.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, std::regex("libPixoraMobile--[0-9]{12}-pid" + std::to_string(pid) + "\\.dmp"))) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(DebugCommand, ThreeReportsAndDumpsBesideTheLibraryAndGoesOn) {
    auto besideLibrary = [] { return dumpsBesideTheLibrary(static_cast<int>(GetCurrentProcessId())); };
    for (const auto& old : besideLibrary()) fs::remove(old);

    pxtest::LogCapture capture;
    DebugRequest request{};
    request.command = 3;
    EXPECT_EQ(Pixora_SetDebug(&request), 1);
    const auto messages = capture.messages('E');
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(std::regex_match(messages[1], std::regex("--- SEH: 0x80000003\\(pid=[0-9]+\\), eip=[0-9A-F]+")))
        << messages[1];
    EXPECT_TRUE(std::regex_match(messages.back(), std::regex("dump: .*/libPixoraMobile--[0-9]{12}-pid[0-9]+\\.dmp, ROI=\\(null\\)")))
        << messages.back();

    const auto dumps = besideLibrary();
    ASSERT_EQ(dumps.size(), 1u);
    const std::string stack = walk(dumps[0]);
    EXPECT_NE(stack.find("Operating system: Linux"), std::string::npos) << stack;
    EXPECT_NE(stack.find("libPixoraMobile.so"), std::string::npos) << stack;
    fs::remove(dumps[0]);

    // The process goes on, and a later crash would still be reported.
    EXPECT_EQ(Pixora_SetDebug(&request), 1);
    for (const auto& dump : besideLibrary()) fs::remove(dump);
}

// The debug command's dump of a copy of the library in a long folder: the
// whole path within 259 characters, the folder whole and the end of the name
// cut; a folder that leaves no room for a name gets no dump, and no folder
// above it gets one either.
TEST(DumpName, ALongFolderKeepsTheFolderAndCutsTheEndOfTheName) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path base = fs::temp_directory_path() / ("pixora.dumpname." + std::to_string(GetCurrentProcessId()));
    std::vector<size_t> lengths{224};
    for (size_t length = 233; length <= 258; ++length) lengths.push_back(length);
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        fs::remove_all(base);
        const fs::path folder = pxtest::folderOfLength(base, length);
        ASSERT_EQ(folder.string().size(), length);
        fs::create_directories(folder);
        const fs::path copy = folder / "libPixoraMobile.so";
        fs::copy_file(fs::canonical(PIXORA_LIBRARY_PATH), copy);
        EXPECT_EXIT(
            {
                HMODULE module = LoadLibraryA(copy.c_str());
                const auto setDebug = pxtest::exportedBy<decltype(&Pixora_SetDebug)>(module, "Pixora_SetDebug");
                DebugRequest request{};
                request.command = 3;
                _exit(setDebug != nullptr && setDebug(&request) == 1 ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
        std::vector<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (entry.is_regular_file() && entry.path() != copy && entry.path().parent_path().filename() != "pixoralog") {
                written.push_back(entry.path().string());
            }
        }
        const size_t nameLength = 259 - length - 1;
        if (nameLength == 0) {
            EXPECT_TRUE(written.empty()) << written[0];
            continue;
        }
        ASSERT_EQ(written.size(), 1u);
        const fs::path dump = written[0];
        EXPECT_EQ(dump.parent_path(), folder);
        EXPECT_TRUE(std::regex_match(dump.filename().string(), std::regex(pxtest::dumpNameStart("libPixoraMobile", nameLength))))
            << dump.filename();
        EXPECT_EQ(dump.string().size(), 259u);
    }
    fs::remove_all(base);
}

// Stack memory below this frame filled with one byte, as earlier calls
// leave it holding whatever they kept there.
__attribute__((noipa)) void fillStackBelow(unsigned char value) {
    volatile unsigned char area[64 * 1024];
    std::memset(const_cast<unsigned char*>(area), value, sizeof(area));
}

// What getcontext does not store reads as zero in the report of command 3,
// whatever the stack held before: RAX and the flags.
TEST(DebugCommand, ThreeReportsTheRegistersThatAreNotCapturedAsZero) {
    for (unsigned char filler : {0x00, 0x5A, 0xFF}) {
        pxtest::LogCapture capture;
        fillStackBelow(filler);
        DebugRequest request{};
        request.command = 3;
        EXPECT_EQ(Pixora_SetDebug(&request), 1);
        std::string summary;
        for (const std::string& message : capture.messages('E')) {
            if (message.find("\tRegisters:") != std::string::npos) summary = message;
        }
        EXPECT_NE(summary.find("\tEAX: 00000000  "), std::string::npos) << summary;
        EXPECT_NE(summary.find("  EFlags: 00000000"), std::string::npos) << summary;
    }
    for (const auto& dump : dumpsBesideTheLibrary(static_cast<int>(GetCurrentProcessId()))) fs::remove(dump);
}

// The mappings of the library's per-thread alternate stacks: the stack with
// the page above it (the guard below is a mapping of its own).
int threadStackMappings() {
    std::ifstream maps("/proc/self/maps");
    const unsigned long size = 512 * 1024 + static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2 && end - start == size) ++count;
    }
    return count;
}

TEST(ThreadFaultStack, AThreadGetsItsAlternateStackOnItsFirstCallAndLosesItWhenItEnds) {
    const int before = threadStackMappings();
    struct Seen {
        stack_t before{}, after{};
        int mappings = 0;
    } seen;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, [](void* argument) -> void* {
        auto* inside = static_cast<Seen*>(argument);
        sigaltstack(nullptr, &inside->before);
        Pixora_GetVersion();
        sigaltstack(nullptr, &inside->after);
        inside->mappings = threadStackMappings();
        return nullptr;
    }, &seen), 0);
    pthread_join(thread, nullptr);
    // A new thread has no alternate stack (under the sanitizer, a small one of its own).
    EXPECT_TRUE((seen.before.ss_flags & SS_DISABLE) != 0 || seen.before.ss_size < 512u * 1024u);
    EXPECT_EQ(seen.after.ss_flags & SS_DISABLE, 0);
    EXPECT_EQ(seen.after.ss_size, 512u * 1024u);
    EXPECT_EQ(seen.mappings, before + 1);
    EXPECT_EQ(threadStackMappings(), before);
}

// A viewer's decoding thread with a stack of its own size: it calls in,
// then its stack overflows (in the viewer's code or the library's alike).
void overflowOnAViewersThread() {
    pxhost::setDebugSink(&pxtest::rawDebugOutputToStderr);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    pthread_create(&thread, &attributes, [](void*) -> void* {
        Pixora_GetVersion();
        pxtest::recurse(0);
        return nullptr;
    }, nullptr);
    pthread_join(thread, nullptr);
}

TEST(ThreadFaultStack, AStackOverflowOnAViewersThreadIsReportedAndDumped) {
    const pxtest::ChildOutcome outcome = pxtest::runInChild(&overflowOnAViewersThread, std::chrono::seconds(40));
    ASSERT_TRUE(outcome.endedInTime) << outcome.output;
    EXPECT_TRUE(pxtest::holdsInOrder(outcome.output, {"--- SEH: 0xc00000fd(pid=" + std::to_string(outcome.pid) + ")",
                                                      "\t-------------------------\n", "dump: "}))
        << outcome.output;
    const auto dumps = dumpsBesideTheLibrary(outcome.pid);
    ASSERT_EQ(dumps.size(), 1u) << outcome.output;
    const std::string stack = walk(dumps[0]);
    EXPECT_NE(stack.find("Crash reason:  SIGSEGV"), std::string::npos) << stack;
    EXPECT_TRUE(std::regex_search(stack, std::regex("Thread 0 \\(crashed\\)\n 0  crash_dump_posix_test")))
        << stack;
    fs::remove(dumps[0]);
}

}  // namespace
