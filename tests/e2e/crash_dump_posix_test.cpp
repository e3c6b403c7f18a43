// The dumps a viewer's process gets through the exported API: the update
// guard's "decode-encmsg.dmp" in the current directory and the crash test of
// debug command 3 beside the library, both read back with the minidump reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "decoder_options.h"
#include "command_output.h"
#include "log_capture.h"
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

TEST(DebugCommand, ThreeReportsAndDumpsBesideTheLibraryAndGoesOn) {
    const fs::path library = fs::canonical(PIXORA_LIBRARY_PATH);
    auto besideLibrary = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(library.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, std::regex("libPixoraMobile--[0-9]{12}-pid" +
                                                  std::to_string(GetCurrentProcessId()) + "\\.dmp"))) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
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

}  // namespace
