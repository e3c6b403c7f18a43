#include "pixora/DumpTileCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "log_capture.h"
#include "temp_current_directory.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
}

Bytes header(const std::string& text, std::vector<std::int32_t> fields) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(80, 0);
    for (std::int32_t f : fields) put32(bytes, f);
    return bytes;
}

std::string nameAt(const SYSTEMTIME& t, int bitDepth, int count) {
    char name[128];
    std::snprintf(name, sizeof name, "srn.%dbpp-cnt.%d(%04d.%02d.%02d-%02d.%02d.%02d).cache", bitDepth, count,
                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return name;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs in a directory of its own, the current directory meanwhile.
class DumpTileCacheTest : public testing::Test {
protected:
    // Dumps through body and returns the one file it left, after checking that
    // its name carries the local time of the dump.
    template <class Body>
    Bytes dumpedFile(int bitDepth, int count, Body body) {
        SYSTEMTIME before;
        GetLocalTime(&before);
        body();
        SYSTEMTIME after;
        GetLocalTime(&after);
        const std::vector<std::string> found = m_directory.files();
        EXPECT_EQ(found.size(), 1u);
        if (found.size() != 1) return {};
        EXPECT_TRUE(found[0] == nameAt(before, bitDepth, count) || found[0] == nameAt(after, bitDepth, count))
            << found[0];
        return readFile(m_directory.path() / found[0]);
    }

    pxtest::TempCurrentDirectory m_directory;
};

TEST_F(DumpTileCacheTest, CountZeroLeavesTheHeaderAlone) {
    const Bytes file = dumpedFile(32, 0, [] { DumpTileCache dump(640, 480, 32, 64, 64, 16384, 0, nullptr); });
    EXPECT_EQ(file, header("srn.640x480, bpp.32, cnt.0", {640, 480, 64, 64, 32, 16384, 0}));
}

TEST_F(DumpTileCacheTest, EntriesFollowTheHeaderInOrder) {
    const Bytes file = dumpedFile(16, 3, [] {
        DumpTileCache dump(8, 6, 16, 1, 1, 2, 3, nullptr);
        const std::uint8_t bits[3][2] = {{0x01, 0x02}, {0x03, 0x04}, {0x05, 0x06}};
        dump.WriteTile(0x11223344, bits[0], 2);
        dump.WriteTile(0, bits[1], 2);
        dump.WriteTile(0xFFFFFFFF, bits[2], 2);
    });
    Bytes expected = header("srn.8x6, bpp.16, cnt.3", {8, 6, 1, 1, 16, 2, 3});
    expected.insert(expected.end(), {0x44, 0x33, 0x22, 0x11, 0x01, 0x02,    // crc, bits
                                     0x00, 0x00, 0x00, 0x00, 0x03, 0x04,    //
                                     0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x06});  //
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), 108u + 3 * (4 + 2));
}

TEST_F(DumpTileCacheTest, NamedFileIsCreatedAnew) {
    { std::ofstream("given.cache") << std::string(500, 'x'); }
    { DumpTileCache dump(1, 1, 8, 64, 64, 4096, 7, "given.cache"); }
    EXPECT_EQ(readFile("given.cache"), header("srn.1x1, bpp.8, cnt.7", {1, 1, 64, 64, 8, 4096, 7}));
}

TEST_F(DumpTileCacheTest, EachFailedWriteLogsItsCondition) {
    std::FILE* probe = std::fopen("/dev/full", "wb");
    if (probe == nullptr) GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);

    pxtest::LogCapture log;
    {
        DumpTileCache dump(64, 64, 32, 64, 64, 16384, 1, "/dev/full");
        const Bytes bits(16384, 0xAB);
        dump.WriteTile(5, bits.data(), 16384);
    }
    const std::vector<std::string> expected = {
        "sizeof(tcih) == fwrite(&tcih, 1, sizeof(tcih), m_fp)",
        "sizeof(crc) == fwrite(&crc, 1, sizeof(crc), m_fp)",
        "bitLen == (int32_t)fwrite(bits, 1, bitLen, m_fp)",
    };
    EXPECT_EQ(log.messages('E'), expected);
    for (const auto& line : log.lines()) EXPECT_EQ(line.location.rfind("DumpTileCache.cpp:", 0), 0u) << line.text;
}

TEST_F(DumpTileCacheTest, FileThatCannotBeCreatedIsLoggedAndWritesNothing) {
    pxtest::LogCapture log;
    {
        DumpTileCache dump(64, 64, 32, 64, 64, 16384, 1, "missing/dump.cache");
        const Bytes bits(16384, 0xAB);
        dump.WriteTile(5, bits.data(), 16384);
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{"fopen(missing/dump.cache) - E.2"});
    EXPECT_EQ(log.messages('E').size(), 1u);
    EXPECT_TRUE(m_directory.files().empty());
}

}  // namespace
