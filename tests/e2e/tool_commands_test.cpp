#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "file_text.h"
#include "temp_current_directory.h"
#include "tool_command.h"
#include "under_wine.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t RECORD_HEADER = 16;  // a session file record's header, before its message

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

// The colour 0xRRGGBB of pixel x of a PNG file's top row; ~0u when it cannot be read.
std::uint32_t pngPixel(const fs::path& path, std::uint32_t x) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) return ~0u;
    image.format = PNG_FORMAT_RGB;
    std::string rgb(PNG_IMAGE_SIZE(image), '\0');
    if (x >= image.width || png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return ~0u;
    }
    std::uint32_t colour = 0;
    for (std::size_t c = 0; c < 3; ++c) colour = colour << 8 | static_cast<unsigned char>(rgb[3 * x + c]);
    return colour;
}

// The tool beside the library, run in a temporary current directory.
class ToolCommands : public ::testing::Test {
protected:
    int run(const std::string& arguments) {
        return pxtest::runTool(arguments);
    }
    std::string out() const { return pxtest::printedText("out.txt"); }
    std::string err() const { return pxtest::printedText("err.txt"); }

    // A demo session replayed into one PNG picture per frame: frames/f-0001.png on.
    void makeFrames(int count) {
        ASSERT_EQ(run("record demo.pxsn --frames " + std::to_string(count)), 0) << err();
        ASSERT_EQ(run("replay demo.pxsn --every 1 --png frames/f.png"), 0) << err();
        fs::remove("frames/f.png");
    }

    const pxtest::TempCurrentDirectory directory;
    const std::string tool = pxtest::toolProgram();
};

TEST_F(ToolCommands, HelpAndUsageErrors) {
    ASSERT_TRUE(fs::exists(tool)) << tool;
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out().find("pixora replay FILE"), std::string::npos) << out();
    EXPECT_EQ(run("--help-all"), 0);
    const std::string all = out();
    for (const char* command : {"demo", "record", "replay", "view", "info", "cut"}) {
        EXPECT_NE(all.find(std::string("\n") + command + ":\nusage: pixora " + command), std::string::npos) << all;
    }
    // The version is the library's, as info reports it.
    ASSERT_EQ(run("--version"), 0);
    const std::string version = out();
    ASSERT_EQ(version.rfind("pixora ", 0), 0u) << version;
    ASSERT_EQ(run("info"), 0);
    EXPECT_EQ(out().rfind("PixoraMobile " + version.substr(7, version.size() - 8) + " (version number ", 0), 0u)
        << version << out();
    for (const char* command : {"demo", "record", "replay", "view", "info", "cut"}) {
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
        {"replay s.pxsn --rotate-by message", "--rotate-by needs --rotate"},
        {"replay s.pxsn --png a.png --png b.png", "option --png is given twice"},
        {"replay s.pxsn --frames 3", "--frames takes two whole numbers"},
        {"record s.pxsn --encoding Z --depth 24", "encoding Z takes no --depth 24"},
        {"record s.pxsn --from a.png --frames 3", "PNG frames have their own size"},
        {"info a b", "at most one session file"},
        {"cut a.pxsn b.pxsn", "cut needs --frames A-B"},
        {"record s.pxsn --quality 50", "--quality is the JPEG quality of 'T'"},
        {"record s.pxsn --encoding T --quality 0", "--quality takes a whole number from 1 to 100"},
        {"cut a.pxsn --frames 1-2", "cut takes the session file to read and the one to write"},
        {"cut a.pxsn b.pxsn --frames 3-2", "--frames takes A-B with A <= B"},
    };
    for (const auto& w : wrong) {
        EXPECT_EQ(run(w.arguments), 2) << w.arguments;
        EXPECT_NE(err().find(w.says), std::string::npos) << w.arguments << ": " << err();
        EXPECT_NE(err().find("usage:"), std::string::npos) << w.arguments;
    }
}

// A PNG file of width x height 8-bit pixels of the colour type (2 RGB, 6
// RGBA) with these rows, filter byte included; no rows: the header alone,
// claiming pixels it does not hold.
void writePngFile(const fs::path& path, std::uint32_t width, std::uint32_t height, char colourType,
                  const std::string& rows = "") {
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
    header += std::string("\x08", 1) + colourType + std::string("\x00\x00\x00", 3);
    chunk("IHDR", header);
    std::string compressed(compressBound(uLong(rows.size())), '\0');
    uLongf length = uLongf(compressed.size());
    compress(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
             uLong(rows.size()));
    chunk("IDAT", rows.empty() ? "" : compressed.substr(0, length));
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << file;
}

TEST_F(ToolCommands, FailuresNameTheFileAndWhere) {
    EXPECT_EQ(run("record s.pxsn --from missing.png"), 1);
    EXPECT_NE(err().find("missing.png"), std::string::npos) << err();
    // The size is refused from the header, before anything is allocated for it.
    writePngFile("huge.png", 100000, 60000, 2);
    EXPECT_EQ(run("record s.pxsn --from huge.png"), 1);
    EXPECT_NE(err().find("huge.png: a picture of 100000x60000 pixels; at most 4096x4096"), std::string::npos)
        << err();

    const struct {
        const char* file;
        const char* says;
    } unreadable[] = {
        {"/nonexistent.pxsn", "/nonexistent.pxsn: cannot open: No such file or directory"},
#ifdef _WIN32
        // Windows opens no directory as a file.
        {".", ".: cannot open: Permission denied"},
#else
        {".", ".: cannot read: Is a directory"},
#endif
    };
    for (const auto& u : unreadable) {
        for (const char* command : {"replay", "info"}) {
            EXPECT_EQ(run(std::string(command) + " " + u.file), 1) << command;
            EXPECT_NE(err().find(u.says), std::string::npos) << command << ": " << err();
        }
    }
}

// A file cut short plays up to its last whole record, with a warning that
// says where it ends.
TEST_F(ToolCommands, ACutFilePlaysItsWholeRecords) {
    ASSERT_EQ(run("record z.pxsn --encoding Z --width 320 --height 200 --frames 3"), 0) << err();
    fs::resize_file("z.pxsn", fs::file_size("z.pxsn") - 1);
    EXPECT_EQ(run("replay z.pxsn"), 0) << err();
    EXPECT_NE(err().find("pixora replay: warning: z.pxsn ends early"), std::string::npos) << err();
    EXPECT_NE(err().find("at byte"), std::string::npos) << err();
    EXPECT_NE(err().find("ends early, 9 whole records kept: record 9 (tile-cache) at byte"), std::string::npos) << err();
    EXPECT_NE(out().find("  9 records: 3 update"), std::string::npos) << out();
    EXPECT_EQ(run("info z.pxsn"), 0) << err();
    EXPECT_NE(err().find("pixora info: warning: z.pxsn ends early"), std::string::npos) << err();
}

// A record the library fails on is reported with the frame, the record and
// its byte offset, the code by its name and the library's dump; the window
// at the failure is written. With --keep-going the replay goes on after a
// sync message at the next frame and writes the window at the end.
TEST_F(ToolCommands, DamagedSessionReportsEachFailure) {
    ASSERT_EQ(run("record s.pxsn --width 320 --height 200 --frames 8"), 0) << err();
    ASSERT_EQ(run("info s.pxsn"), 0) << err();
    // The first update after frame 3 with a body long enough to damage.
    std::smatch update;
    const std::string listing = out();
    ASSERT_TRUE(std::regex_search(listing, update, std::regex("\n +(1[0-9]) +[0-9.]+  update +type   0  param   0  count +[0-9]+  "
                                                               "payload +([0-9]{4,}) bytes")))
        << listing;
    std::string bytes = pxtest::fileText("s.pxsn");
    std::size_t at = 132, index = 0;
    const auto word = [&bytes](std::size_t i) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes[i + std::size_t(b)]);
        return v;
    };
    for (; index < std::stoul(update[1]); ++index) at += RECORD_HEADER + word(at + 4) + word(at + 8);
    bytes.replace(at + RECORD_HEADER + 4 + 8, 40, 40, '\xFF');  // the first rectangle's blocks
    std::ofstream("bad.pxsn", std::ios::binary) << bytes;

    EXPECT_EQ(run("replay bad.pxsn --png out.png"), 1);
    const std::string report = err();
    EXPECT_NE(report.find("pixora replay: bad.pxsn: frame "), std::string::npos) << report;
    EXPECT_NE(report.find("record " + update[1].str() + " (update): decoding raised 0x8007007B\n"
                          "  0x8007007B is PIXORA_E_INVALID_DATA (message data breaks its format)\n"
                          "  the record starts at byte " + std::to_string(at) + " of the file; the library read "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("the library's dump of the failure: " + (fs::current_path() / "decode-encmsg.dmp").string()),
              std::string::npos)
        << report;
    std::smatch failed;
    ASSERT_TRUE(std::regex_search(report, failed, std::regex("the window at the failure: (out-failed-000[1-8]\\.png)")))
        << report;
    EXPECT_EQ(pngSize(failed[1].str()), std::make_pair(320, 200));
    EXPECT_FALSE(fs::exists("out.png"));

    EXPECT_EQ(run("replay bad.pxsn --png out.png --keep-going"), 1);
    EXPECT_NE(out().find("1 failed message, each followed by a sync message and the next frame"), std::string::npos)
        << out();
    EXPECT_EQ(pngSize("out.png"), std::make_pair(320, 200));
}

TEST_F(ToolCommands, DamagedEncodingLetterIsPrintedAsItsValue) {
    ASSERT_EQ(run("record s.pxsn --frames 1 --width 320 --height 200"), 0) << err();
    std::string bytes = pxtest::fileText("s.pxsn");
    bytes[12 + 8] = '\x07';  // DecoderOptions.encoding
    std::ofstream("bad.pxsn", std::ios::binary) << bytes;
    ASSERT_EQ(run("info bad.pxsn --summary"), 0) << err();
    EXPECT_NE(out().find("encoding 0x07, view depth 32"), std::string::npos) << out();
    EXPECT_EQ(run("replay bad.pxsn"), 1);
    EXPECT_NE(err().find("(encoding 0x07, view depth 32)"), std::string::npos) << err();
}

TEST_F(ToolCommands, CountsAgreeWithTheirNouns) {
    ASSERT_EQ(run("record s.pxsn --frames 1 --width 320 --height 200"), 0) << err();
    ASSERT_EQ(run("info s.pxsn --summary"), 0) << err();
    EXPECT_NE(out().find(", 1 frame over 0.000 s, "), std::string::npos) << out();
    ASSERT_EQ(run("replay s.pxsn --png e.png --every 2"), 0) << err();
    EXPECT_NE(out().find(", 1 frame over 0.000 s\n"), std::string::npos) << out();
    EXPECT_NE(err().find("no frame pictures: --every 2 is past the 1 frame played"), std::string::npos) << err();
    EXPECT_EQ(out().find("every 2 frames"), std::string::npos) << out();
    EXPECT_EQ(err().find("replay: 1/1"), std::string::npos) << "progress lines in a file: " << err();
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

// The line of the demo's table that starts with the view's name; empty when none.
std::string demoLine(const std::string& table, const std::string& view) {
    std::size_t at = 0;
    for (std::size_t end; (end = table.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = table.substr(at, end - at);
        if (line.rfind(view + " ", 0) == 0) return line;
    }
    return "";
}

// The demo as a user runs it: each view in its depth and window size,
// checked after every frame, its last window written, and exit 0 when every
// check passes.
TEST_F(ToolCommands, DemoChecksEveryViewsWindow) {
    const int status = run("demo");
    const std::string table = out();
    // Wine turns no BitBlt through a world transform and its HALFTONE is no
    // area average: measured, the turned window shows the picture unturned and
    // the half-size one is off by a mean of 7.6. Those two views fail there,
    // and only there; every other check is the same as on Linux and Windows.
    const bool wine = pxtest::underWine();
    const struct {
        const char* view;
        const char* depthAndWindow;
        const char* check;  // how the line ends, or with a figure: what comes before it
        double limit;       // the figure's: PSNR at least, mean error at most; 0: none
        std::pair<int, int> picture;
    } views[] = {
        {"X", "32  640x360", "exact", 0, {640, 360}},
        {"R", "32  640x360", "exact", 0, {640, 360}},
        {"Z", "16  640x360", "exact", 0, {640, 360}},
        {"T", "24  640x360", "PSNR >= ", 28, {640, 360}},
        {"R-8bit", " 8  640x360", "exact", 0, {640, 360}},
        {"R-rotated", "32  360x640", wine ? "FAILED: frame 0: " : "exact", 0, {360, 640}},
        {"R-half", "32  320x180", wine ? "FAILED: frame 0: " : "mean error <= ", wine ? 0.0 : 1.0, {320, 180}},
    };
    for (const auto& v : views) {
        const std::string line = demoLine(table, v.view);
        ASSERT_FALSE(line.empty()) << v.view << "\n" << table;
        EXPECT_NE(line.find(v.depthAndWindow), std::string::npos) << line;
        const std::size_t check = line.rfind("  ") + 2;
        if (v.limit == 0) {
            EXPECT_EQ(line.substr(check, std::string(v.check).size()), v.check) << line;
            if (std::string(v.check) == "exact") {
                EXPECT_EQ(line.substr(check), "exact") << line;
            }
        } else {
            const std::size_t figure = line.find(v.check);
            ASSERT_NE(figure, std::string::npos) << line;
            const double value = std::stod(line.substr(figure + std::string(v.check).size()));
            EXPECT_TRUE(v.limit > 1 ? value >= v.limit : value <= v.limit) << line;
        }
        EXPECT_EQ(pngSize(std::string("demo-out/demo-") + v.view + ".png"), v.picture) << v.view;
    }
    EXPECT_EQ(status, wine ? 1 : 0) << table << err();
}

// Sizes 'X' cannot carry are refused before any frame, with the largest that fits.
TEST_F(ToolCommands, PlainFramesLongerThanTheirLengthAreRefusedFirst) {
    EXPECT_EQ(run("demo --width 4096 --height 2048 --encoding X"), 2);
    EXPECT_NE(err().find("'X' carries at most 8388607 bytes a frame, 4096x2048 at 32 bits needs 33554432: at most "
                         "4096x511"),
              std::string::npos)
        << err();
    EXPECT_EQ(run("demo --width 4096 --height 2048"), 2);
    EXPECT_EQ(run("record s.pxsn --encoding X --depth 8 --width 4096 --height 2048"), 2);
    EXPECT_NE(err().find("at most 4096x2047"), std::string::npos) << err();
    EXPECT_FALSE(fs::exists("s.pxsn"));

    ASSERT_EQ(run("record small.pxsn --frames 1 --width 320 --height 200"), 0) << err();
    ASSERT_EQ(run("replay small.pxsn --window 4096x2160 --png big.png"), 0) << err();
    EXPECT_EQ(run("record s.pxsn --encoding X --from big.png"), 1);
    EXPECT_NE(err().find("big.png: 'X' carries at most 8388607 bytes a frame, 4096x2160 at 32 bits needs 35389440: "
                         "at most 4096x511"),
              std::string::npos)
        << err();
    ASSERT_EQ(run("record s.pxsn --encoding R --from big.png"), 0) << err();
}

// Two 2x1 RGBA pictures: one opaque, one whose right pixel is half
// transparent white.
void writeAlphaPictures() {
    writePngFile("opaque.png", 2, 1, 6, std::string("\0\x10\x20\x30\xFF\x40\x50\x60\xFF", 9));
    writePngFile("clear.png", 2, 1, 6, std::string("\0\x10\x20\x30\xFF\xFF\xFF\xFF\x80", 9));
}

// "#000080" as one word of the shell's command line (sh takes # for a comment).
#ifdef _WIN32
const char* const QUOTED_NAVY = "#000080";
#else
const char* const QUOTED_NAVY = "'#000080'";
#endif

// A picture with transparent pixels needs a background; opaque RGBA needs none.
TEST_F(ToolCommands, TransparentPicturesNeedABackground) {
    writeAlphaPictures();
    EXPECT_EQ(run("record s.pxsn --from clear.png"), 1);
    EXPECT_NE(err().find("clear.png: 1 of 2 pixels are not opaque; --background COLOUR says what to show behind them"),
              std::string::npos)
        << err();
    EXPECT_EQ(run("record s.pxsn --from clear.png --background purple"), 2);
    EXPECT_NE(err().find("--background takes #RRGGBB, black or white"), std::string::npos) << err();
    EXPECT_EQ(run("record s.pxsn --background white"), 2);

    const struct {
        const char* background;
        std::uint32_t shown;  // the right pixel, 0xRRGGBB
    } backgrounds[] = {{"black", 0x808080}, {"white", 0xFFFFFF}, {QUOTED_NAVY, 0x8080C0}, {"00FF00", 0x80FF80}};
    for (const auto& b : backgrounds) {
        ASSERT_EQ(run(std::string("record s.pxsn --from clear.png --background ") + b.background), 0) << err();
        ASSERT_EQ(run("replay s.pxsn --png shown.png"), 0) << err();
        EXPECT_EQ(pngPixel("shown.png", 1), b.shown) << b.background;
        EXPECT_EQ(pngPixel("shown.png", 0), 0x102030u) << b.background;
    }
    ASSERT_EQ(run("record s.pxsn --from opaque.png"), 0) << err();
    ASSERT_EQ(run("replay s.pxsn --png shown.png"), 0) << err();
    EXPECT_EQ(pngPixel("shown.png", 1), 0x405060u);
}

// The frames' times as info lists them: the time of each update record.
std::vector<std::string> updateTimes(const std::string& listing) {
    std::vector<std::string> times;
    const std::regex update("\\n +[0-9]+ +([0-9.]+)  update ");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), update); it != std::sregex_iterator(); ++it) {
        times.push_back((*it)[1]);
    }
    return times;
}

// Sets when file was last written: ms after first was. mingw's std::filesystem
// sets Windows' file times in whole seconds, so there the system's call does.
void setWrittenAfter(const fs::path& file, const fs::path& first, int ms) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_NE(GetFileAttributesExW(first.c_str(), GetFileExInfoStandard, &data), 0) << first;
    const std::uint64_t ticks = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                 data.ftLastWriteTime.dwLowDateTime) + std::uint64_t(ms) * 10000;
    const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << file;
    EXPECT_NE(SetFileTime(handle, nullptr, nullptr, &time), 0) << file;
    CloseHandle(handle);
#else
    fs::last_write_time(file, fs::last_write_time(first) + std::chrono::milliseconds(ms));
#endif
}

// PNG frames arrive at --fps frames a second (25 when not given) or as the
// files were written; a file older than the one before arrives with it.
TEST_F(ToolCommands, RecordedFramesCarryTheirTimes) {
    makeFrames(4);
    ASSERT_EQ(run("record a.pxsn --from frames"), 0) << err();
    ASSERT_EQ(run("info a.pxsn"), 0) << err();
    EXPECT_EQ(updateTimes(out()), (std::vector<std::string>{"0.000", "0.040", "0.080", "0.120"})) << out();
    ASSERT_EQ(run("record a.pxsn --from frames --fps 3"), 0) << err();
    ASSERT_EQ(run("info a.pxsn"), 0) << err();
    EXPECT_EQ(updateTimes(out()), (std::vector<std::string>{"0.000", "0.333", "0.667", "1.000"})) << out();
    EXPECT_NE(out().find("4 frames over 1.000 s"), std::string::npos) << out();

    const int afterMs[] = {0, 1500, 1200, 61000};
    for (int i = 0; i < 4; ++i) setWrittenAfter("frames/f-000" + std::to_string(i + 1) + ".png", "frames/f-0001.png", afterMs[i]);
    ASSERT_EQ(run("record m.pxsn --from frames --mtime"), 0) << err();
    ASSERT_EQ(run("info m.pxsn"), 0) << err();
    EXPECT_EQ(updateTimes(out()), (std::vector<std::string>{"0.000", "1.500", "1.500", "61.000"})) << out();

    EXPECT_EQ(run("record m.pxsn --from frames --mtime --fps 2"), 2);
    EXPECT_EQ(run("record m.pxsn --fps 2"), 2);
    EXPECT_EQ(run("record m.pxsn --from frames --fps 0"), 2);
    EXPECT_NE(err().find("--fps takes a number from 0.001 to 1000, not \"0\""), std::string::npos) << err();
}

// --speed plays the frames at their recorded pace, or faster or slower; a
// replay never runs ahead of that pace.
TEST_F(ToolCommands, ReplaySpeedKeepsTheRecordedPace) {
    makeFrames(3);
    ASSERT_EQ(run("record a.pxsn --from frames --fps 5"), 0) << err();  // frames at 0, 0.2 and 0.4 s
    const struct {
        const char* speed;
        double leastSeconds;
    } paces[] = {{"1", 0.4}, {"4", 0.1}, {"0.5", 0.8}};
    for (const auto& p : paces) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(run(std::string("replay a.pxsn --speed ") + p.speed), 0) << err();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, p.leastSeconds) << p.speed;
        EXPECT_NE(out().find(std::string("played at ") + p.speed + " times the recorded pace"), std::string::npos);
    }
    EXPECT_EQ(run("replay a.pxsn --speed 0"), 2);
    EXPECT_EQ(run("replay a.pxsn --speed fast"), 2);
}

// Brackets and braces balance outside strings, and no string is left open.
bool balancedJson(const std::string& text) {
    std::string open;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            inString = c != '"';
            continue;
        }
        if (c == '"') inString = true;
        if (c == '{' || c == '[') open += c;
        if (c == '}' || c == ']') {
            if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
            open.pop_back();
        }
    }
    return open.empty() && !inString;
}

// info --json: every record with its kind, time, offset, sizes and what its
// body holds; every frame with its time and bytes; the totals.
TEST_F(ToolCommands, InfoJsonDescribesEveryRecordAndFrame) {
    // A file name that JSON escapes: a quote, or on Windows (whose names
    // hold none) a backslash, the separator of its folders.
#ifdef _WIN32
    fs::create_directory("a");
    const std::string file = "a\\b.pxsn", escaped = "a\\\\b.pxsn";
#else
    const std::string file = "'a\"b.pxsn'", escaped = "a\\\"b.pxsn";
#endif
    ASSERT_EQ(run("record " + file + " --frames 3 --depth 8 --width 320 --height 200"), 0) << err();
    ASSERT_EQ(run("info " + file + " --json"), 0) << err();
    const std::string json = out();
    EXPECT_TRUE(balancedJson(json)) << json;
    EXPECT_EQ(json.rfind("{\"file\":\"" + escaped + "\",\"version\":2,\"truncation\":null,\"options\":{\"flags\":43,"
                         "\"encoding\":\"R\",\"viewDepth\":8,", 0),
              0u)
        << json;
    const char* fragments[] = {
        ("{\"index\":0,\"frame\":1,\"kind\":\"control\",\"timeMs\":0,\"offset\":132,\"messageBytes\":1028,"
         "\"payloadBytes\":0,\"type\":11,\"param\":0,\"count\":256,\"control\":\"palette\",\"paletteEntries\":256}"),
        "\"kind\":\"tile-cache\",\"timeMs\":0,",
        "\"subType\":\"add\",\"tiles\":[{\"slot\":0,\"area\":[16,16,80,80]}",
        "\"subType\":\"hit\"",
        "\"kind\":\"copy-rectangle\",\"timeMs\":40,",
        "\"dx\":0,\"dy\":",
        "\"rectangleCount\":1,\"rectangles\":null}",
        "\"frames\":[{\"frame\":1,\"timeMs\":0,\"records\":[0,2],\"payloadBytes\":",
        "{\"frame\":3,\"timeMs\":80,",
        "\"totals\":{\"records\":11,\"frames\":3,\"durationMs\":80,\"updates\":3,\"copyRectangles\":2,",
    };
    for (const char* f : fragments) EXPECT_NE(json.find(f), std::string::npos) << f << "\n" << json;

    ASSERT_EQ(run("info " + file + " --json --frames 2-2"), 0) << err();
    EXPECT_EQ(out().find("\"frame\":1,"), std::string::npos) << out();
    EXPECT_NE(out().find("\"frames\":[{\"frame\":2,"), std::string::npos) << out();
    EXPECT_NE(out().find("\"totals\":{\"records\":11,\"frames\":3,"), std::string::npos) << out();

    ASSERT_EQ(run("record t.pxsn --encoding T --frames 1 --width 320 --height 200"), 0) << err();
    ASSERT_EQ(run("info t.pxsn --json"), 0) << err();
    EXPECT_TRUE(balancedJson(out())) << out();
    EXPECT_NE(out().find("\"rectangles\":[{\"rect\":[0,0,320,200],\"imageBytes\":"), std::string::npos) << out();
    EXPECT_EQ(run("info t.pxsn --json --summary"), 2);
}

// A cut replays as the frames it was cut from, picture for picture, and so
// does replay --frames of the original.
TEST_F(ToolCommands, CutReplaysAsItsFrames) {
    ASSERT_EQ(run("record z.pxsn --encoding Z --frames 8 --width 320 --height 200"), 0) << err();
    ASSERT_EQ(run("cut z.pxsn c.pxsn --frames 4-7"), 0) << err();
    EXPECT_NE(out().find("cut z.pxsn: frames 4 to 7 of z.pxsn into c.pxsn: "), std::string::npos) << out();
    EXPECT_EQ(err(), "");
    ASSERT_EQ(run("replay z.pxsn --png all/f.png --every 1"), 0) << err();
    ASSERT_EQ(run("replay c.pxsn --png cut/f.png --every 1"), 0) << err();
    ASSERT_EQ(run("replay z.pxsn --frames 4-7 --png part/f.png --every 1"), 0) << err();
    EXPECT_NE(out().find("frames 4 to 7 of 8"), std::string::npos) << out();
    for (int i = 0; i < 4; ++i) {
        const std::string original = "all/f-000" + std::to_string(4 + i) + ".png";
        EXPECT_EQ(pxtest::fileText("cut/f-000" + std::to_string(1 + i) + ".png"), pxtest::fileText(original)) << i;
        EXPECT_EQ(pxtest::fileText("part/f-000" + std::to_string(4 + i) + ".png"), pxtest::fileText(original)) << i;
    }
    EXPECT_FALSE(fs::exists("part/f-0003.png"));
    EXPECT_FALSE(fs::exists("cut/f-0005.png"));

    ASSERT_EQ(run("info c.pxsn"), 0) << err();
    EXPECT_NE(out().find("4 frames over 0.120 s"), std::string::npos) << out();
    EXPECT_NE(out().find("; 4 records of the decoder's state"), std::string::npos) << out();
    EXPECT_NE(out().find("canvas         state of 128000 bytes, restored before the first message"), std::string::npos)
        << out();
    ASSERT_EQ(run("info z.pxsn --frames 2-3"), 0) << err();
    EXPECT_NE(out().find("frames 2 to 3: records 2 to 9\n"), std::string::npos) << out();
    EXPECT_EQ(run("cut z.pxsn c.pxsn --frames 4-9"), 2);
    EXPECT_NE(err().find("--frames 4-9 runs past the session's 8 frames"), std::string::npos) << err();
}

// A lower 'T' quality gives smaller images, of the same frames.
TEST_F(ToolCommands, TightQualityTradesBytesForDetail) {
    makeFrames(3);
    std::uintmax_t previous = 0;
    for (const char* quality : {"20", "60", "95"}) {
        ASSERT_EQ(run(std::string("record t.pxsn --encoding T --from frames --quality ") + quality), 0) << err();
        ASSERT_EQ(run("replay t.pxsn --png t.png"), 0) << err();
        EXPECT_EQ(pngSize("t.png"), std::make_pair(640, 360));
        EXPECT_GT(fs::file_size("t.pxsn"), previous) << quality;
        previous = fs::file_size("t.pxsn");
    }
    ASSERT_EQ(run("record d.pxsn --encoding T --frames 2 --quality 20"), 0) << err();
    ASSERT_EQ(run("record e.pxsn --encoding T --frames 2"), 0) << err();
    EXPECT_LT(fs::file_size("d.pxsn"), fs::file_size("e.pxsn"));
}

TEST_F(ToolCommands, InfoListsEveryMessageOrCountsThem) {
    ASSERT_EQ(run("record s.pxsn --encoding Z --frames 3 --depth 8"), 0) << err();
    ASSERT_EQ(run("info s.pxsn"), 0) << err();
    const std::string listing = out();
    EXPECT_NE(listing.find("encoding 'Z', view depth 8"), std::string::npos) << listing;
    EXPECT_NE(listing.find("     0      0.000  control        type  11  param   0  count   256  payload        0 bytes  "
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
    // The library's file, and the seven functions found in it.
    EXPECT_TRUE(std::regex_search(printed, std::regex("\nlibrary: .*(PixoraMobile\\.dll|libPixoraMobile\\.so\\.5)\n")))
        << printed;
    EXPECT_EQ(printed.find("not in the library"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Pixora_SetCanvasCreateCallbak "), std::string::npos) << printed;
}

}  // namespace
