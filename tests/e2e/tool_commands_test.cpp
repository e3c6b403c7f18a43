#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>

#include <zlib.h>

#include "file_text.h"
#include "temp_current_directory.h"

namespace {

namespace fs = std::filesystem;

// The width and height in a PNG file's header.
std::pair<int, int> pngSize(const fs::path& path) {
    const std::string bytes = pxtest::fileText(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    const auto word = [&](std::size_t at) {
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

// The tool beside the library, run in a temporary current directory.
class ToolCommands : public ::testing::Test {
protected:
    int run(const std::string& arguments) {
        const int status = std::system((tool + " " + arguments + " >out.txt 2>err.txt").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return pxtest::fileText("out.txt"); }
    std::string err() const { return pxtest::fileText("err.txt"); }

    // A demo session replayed into one PNG picture per frame: frames/f-0001.png on.
    void makeFrames(int count) {
        ASSERT_EQ(run("record demo.pxsn --frames " + std::to_string(count)), 0) << err();
        ASSERT_EQ(run("replay demo.pxsn --every 1 --png frames/f.png"), 0) << err();
        fs::remove("frames/f.png");
    }

    const pxtest::TempCurrentDirectory directory;
    const std::string tool = (fs::path(PIXORA_LIBRARY_PATH).parent_path() / "pixora").string();
};

TEST_F(ToolCommands, HelpAndUsageErrors) {
    ASSERT_TRUE(fs::exists(tool)) << tool;
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out().find("pixora replay FILE"), std::string::npos) << out();
    for (const char* command : {"demo", "record", "replay", "info"}) {
        EXPECT_EQ(run(std::string(command) + " --help"), 0) << command;
        EXPECT_EQ(out().rfind(std::string("usage: pixora ") + command, 0), 0u) << out();
    }
    const struct {
        const char* arguments;
        const char* says;
    } wrong[] = {
        {"", "usage:"},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"replay", "replay takes one session file"},
        {"replay s.pxsn --stretch 0/2", "--stretch takes two whole numbers"},
        {"replay s.pxsn --rotate 4", "--rotate takes a whole number from 0 to 3"},
        {"replay s.pxsn --rotate-by later", "--rotate-by takes init or message"},
        {"replay s.pxsn --every 2", "--every needs --png"},
        {"record s.pxsn --encoding Z --depth 24", "encoding Z takes no --depth 24"},
        {"record s.pxsn --from a.png --frames 3", "PNG frames have their own size"},
        {"info a b", "at most one session file"},
    };
    for (const auto& w : wrong) {
        EXPECT_EQ(run(w.arguments), 2) << w.arguments;
        EXPECT_NE(err().find(w.says), std::string::npos) << w.arguments << ": " << err();
        EXPECT_NE(err().find("usage:"), std::string::npos) << w.arguments;
    }
}

// A PNG header that claims a picture of width x height, and no pixels.
void writePngHeader(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::string file = "\x89PNG\r\n\x1a\n";
    const auto chunk = [&file](const std::string& type, const std::string& data) {
        for (const int shift : {24, 16, 8, 0}) file += char(data.size() >> shift);
        const std::string body = type + data;
        file += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        for (const int shift : {24, 16, 8, 0}) file += char(crc >> shift);
    };
    std::string header;
    for (const std::uint32_t v : {width, height}) {
        for (const int shift : {24, 16, 8, 0}) header += char(v >> shift);
    }
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", "");
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << file;
}

TEST_F(ToolCommands, FailuresNameTheFileAndWhere) {
    EXPECT_EQ(run("record s.pxsn --from missing.png"), 1);
    EXPECT_NE(err().find("missing.png"), std::string::npos) << err();
    // The size is refused from the header, before anything is allocated for it.
    writePngHeader("huge.png", 100000, 60000);
    EXPECT_EQ(run("record s.pxsn --from huge.png"), 1);
    EXPECT_NE(err().find("huge.png: a picture of 100000x60000 pixels; at most 4096x4096"), std::string::npos)
        << err();

    ASSERT_EQ(run("record z.pxsn --encoding Z --width 320 --height 200 --frames 3"), 0) << err();
    fs::resize_file("z.pxsn", fs::file_size("z.pxsn") - 1);
    EXPECT_EQ(run("replay z.pxsn"), 1);
    EXPECT_NE(err().find("z.pxsn: session file: record"), std::string::npos) << err();
    EXPECT_NE(err().find("at byte"), std::string::npos) << err();
    EXPECT_EQ(run("info z.pxsn"), 1);
}

// PNG frames recorded twice give the same session file, and replaying it
// gives the same picture every time: the last frame's own bytes.
TEST_F(ToolCommands, RecordedPngFramesReplayToTheSamePngBytes) {
    makeFrames(6);
    ASSERT_EQ(run("record a.pxsn --from frames"), 0) << err();
    EXPECT_NE(out().find("6 frames from PNG pictures"), std::string::npos) << out();
    ASSERT_EQ(run("record b.pxsn --from frames/f-0001.png frames/f-0002.png frames/f-0003.png frames/f-0004.png "
                  "frames/f-0005.png frames/f-0006.png"),
              0)
        << err();
    EXPECT_EQ(pxtest::fileText("a.pxsn"), pxtest::fileText("b.pxsn"));

    ASSERT_EQ(run("replay a.pxsn --png one.png"), 0) << err();
    ASSERT_EQ(run("replay a.pxsn --png two.png"), 0) << err();
    EXPECT_EQ(pxtest::fileText("one.png"), pxtest::fileText("two.png"));
    EXPECT_EQ(pxtest::fileText("one.png"), pxtest::fileText("frames/f-0006.png"));
    EXPECT_NE(out().find("decode ms per frame: least"), std::string::npos) << out();

    ASSERT_EQ(run("record p.pxsn --from frames --depth 8"), 0) << err();
    ASSERT_EQ(run("replay p.pxsn --png p.png"), 0) << err();
    EXPECT_EQ(pngSize("p.png"), std::make_pair(640, 360));
}

TEST_F(ToolCommands, ReplayViewOptionsShapeTheWindow) {
    ASSERT_EQ(run("record s.pxsn --frames 4"), 0) << err();
    const struct {
        const char* options;
        std::pair<int, int> size;
    } views[] = {
        {"--rotate 1", {360, 640}},
        {"--rotate 1 --rotate-by message", {360, 640}},
        {"--rotate 2", {640, 360}},
        {"--stretch 1/2", {320, 180}},
        {"--stretch 1/2 --rotate 3", {180, 320}},
        {"--origin 40,60", {600, 300}},
        {"--window 100x50 --origin 10,10", {100, 50}},
    };
    for (const auto& v : views) {
        ASSERT_EQ(run(std::string("replay s.pxsn --png v.png ") + v.options), 0) << v.options << err();
        EXPECT_EQ(pngSize("v.png"), v.size) << v.options;
    }
    ASSERT_EQ(run("replay s.pxsn --png e/v.png --every 2"), 0) << err();
    EXPECT_TRUE(fs::exists("e/v-0002.png"));
    EXPECT_TRUE(fs::exists("e/v-0004.png"));
    EXPECT_FALSE(fs::exists("e/v-0001.png"));
    EXPECT_FALSE(fs::exists("e/v-0003.png"));
}

TEST_F(ToolCommands, InfoListsEveryMessageOrCountsThem) {
    ASSERT_EQ(run("record s.pxsn --encoding Z --frames 3 --depth 8"), 0) << err();
    ASSERT_EQ(run("info s.pxsn"), 0) << err();
    const std::string listing = out();
    EXPECT_NE(listing.find("encoding 'Z', view depth 8"), std::string::npos) << listing;
    EXPECT_NE(listing.find("     0  control        type  11  param   0  count   256  payload        0 bytes  "
                           "palette entries 256  record of 1028 bytes"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("copy-rectangle"), std::string::npos);
    ASSERT_EQ(run("info s.pxsn --summary"), 0) << err();
    EXPECT_EQ(out().find("copy-rectangle "), std::string::npos) << out();
    EXPECT_NE(out().find("3 frames"), std::string::npos) << out();
}

}  // namespace

namespace {

TEST_F(ToolCommands, InfoShowsTheLogFileTheLibraryOpened) {
    ASSERT_EQ(run("info"), 0);
    const std::string printed = out();
    std::smatch log;
    ASSERT_TRUE(std::regex_search(printed, log,
                                  std::regex("\nlog file: (.*pixoralog.PixoraMobile-[0-9]{8}\\.[0-9]{4}-pid[0-9]+\\.log)\n")))
        << printed;
    EXPECT_NE(pxtest::fileText(log[1].str()).find("- PixoraMobile ---"), std::string::npos);
}

}  // namespace
