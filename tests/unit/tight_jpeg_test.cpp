// The libjpeg side of the Tight decoder: tables kept across images, a source
// that never lets the library past its chunk, and every failure leaving the
// decompressor ready for the next image with the same tables.
#include "pixora/tight_jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "sender/tight_encoder.h"

namespace {

constexpr int WIDTH = 24;
constexpr int HEIGHT = 16;

// Distinct ranges per byte, so that a swapped order shows.
std::vector<std::uint8_t> gradient(int bytesPerPixel) {
    std::vector<std::uint8_t> pixels(std::size_t(WIDTH) * HEIGHT * bytesPerPixel);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * WIDTH + x) * bytesPerPixel];
            p[0] = std::uint8_t(20 + 4 * x);
            p[1] = std::uint8_t(120 + 3 * y);
            p[2] = std::uint8_t(230 - 2 * x - y);
            if (bytesPerPixel == 4) p[3] = 0x5A;
        }
    return pixels;
}

// Rows of WIDTH x HEIGHT pixels and the row table that points into them.
struct Output {
    explicit Output(int bytesPerPixel) : bytes(std::size_t(WIDTH) * HEIGHT * bytesPerPixel, 0xEE), rows(HEIGHT) {
        for (int y = 0; y < HEIGHT; ++y) rows[y] = bytes.data() + std::size_t(y) * WIDTH * bytesPerPixel;
    }
    std::vector<std::uint8_t> bytes;
    std::vector<JSAMPROW> rows;
};

class TightJpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tables = m_encoder.Tables();
        m_pixels = gradient(3);
        m_image = m_encoder.Image(m_pixels.data(), WIDTH, HEIGHT, WIDTH * 3, 3);
        ASSERT_FALSE(m_tables.empty());
        ASSERT_FALSE(m_image.empty());
    }
    // Decodes a whole image; every step must succeed.
    std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& image, int bytesPerPixel) {
        Output out(bytesPerPixel);
        EXPECT_TRUE(m_jpeg.ReadHeader(image.data(), image.size(), bytesPerPixel));
        EXPECT_EQ(m_jpeg.OutputWidth(), JDIMENSION(WIDTH));
        EXPECT_EQ(m_jpeg.OutputHeight(), JDIMENSION(HEIGHT));
        EXPECT_EQ(m_jpeg.OutputComponents(), bytesPerPixel);
        EXPECT_TRUE(m_jpeg.Start());
        EXPECT_TRUE(m_jpeg.ReadRows(out.rows.data()));
        EXPECT_TRUE(m_jpeg.Finish());
        return out.bytes;
    }

    // The largest difference of the colour bytes; a fourth byte is not compared.
    static int maxError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int bytesPerPixel) {
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (int(i % bytesPerPixel) < 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    }

    void expectDecodesCleanly() {
        EXPECT_LE(maxError(decode(m_image, 3), m_pixels, 3), 12);
        EXPECT_FALSE(m_jpeg.SourceCorrupt());
    }

    pxtest::LogCapture m_log;
    sender::TightEncoder m_encoder{90};
    TightJpeg m_jpeg;
    std::vector<std::uint8_t> m_tables, m_pixels, m_image;
};

TEST_F(TightJpegTest, TablesServeAbbreviatedImagesInCanvasByteOrder) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    for (int bytesPerPixel : {3, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        const std::vector<std::uint8_t> pixels = gradient(bytesPerPixel);
        const std::vector<std::uint8_t> image =
            m_encoder.Image(pixels.data(), WIDTH, HEIGHT, WIDTH * bytesPerPixel, bytesPerPixel);
        EXPECT_LE(maxError(decode(image, bytesPerPixel), pixels, bytesPerPixel), 12);
    }
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(TightJpegTest, ImageBeforeAnyTablesFailsAndTheNextImageDecodes) {
    EXPECT_TRUE(m_jpeg.ReadHeader(m_image.data(), m_image.size(), 3));
    EXPECT_FALSE(m_jpeg.Start());
    EXPECT_EQ(pxtest::levelledLines(m_log),
              std::vector<std::string>{"E jpeg error: Quantization table 0x00 was not defined"});
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    expectDecodesCleanly();
}

TEST_F(TightJpegTest, ImageWithItsOwnTablesNeedsNoTableBlock) {
    const std::vector<std::uint8_t> full = m_encoder.Image(m_pixels.data(), WIDTH, HEIGHT, WIDTH * 3, 3, true);
    EXPECT_LE(maxError(decode(full, 3), m_pixels, 3), 12);
}

TEST_F(TightJpegTest, TableBlockThatHoldsAnImageKeepsItsTablesAndDropsTheImage) {
    const std::vector<std::uint8_t> full = m_encoder.Image(m_pixels.data(), WIDTH, HEIGHT, WIDTH * 3, 3, true);
    EXPECT_FALSE(m_jpeg.LoadTables(full.data(), full.size()));
    expectDecodesCleanly();
}

TEST_F(TightJpegTest, CallInTheWrongStateFailsAndTheNextImageDecodes) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    EXPECT_FALSE(m_jpeg.Start());
    EXPECT_EQ(pxtest::levelledLines(m_log),
              std::vector<std::string>{"E jpeg error: Improper call to JPEG library in state 200"});
    expectDecodesCleanly();
}

// A chunk cut short: whatever step notices, the library never reads past the
// cut (the chunks are exact heap blocks), and the tables survive.
TEST_F(TightJpegTest, TruncatedImageFailsCleanlyAndTheNextImageDecodes) {
    struct Case {
        std::size_t keep;
        const char* line;
    };
    const Case cases[] = {
        {0, "E jpeg error: Not a JPEG file: starts with 0xff 0xd9"},          // the end marker supplied
        {2, "E jpeg error: JPEG datastream contains no image"},               // SOI alone
        {20, "E jpeg error: JPEG datastream contains no image"},              // inside the frame header
        {m_image.size() / 2, "W jpeg warning: Corrupt JPEG data: premature end of data segment"},  // in the scan
    };
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        m_log.clear();
        const std::vector<std::uint8_t> cut(m_image.begin(), m_image.begin() + c.keep);
        Output out(3);
        const bool decoded = m_jpeg.ReadHeader(cut.data(), cut.size(), 3) && m_jpeg.Start() &&
                             m_jpeg.ReadRows(out.rows.data()) && m_jpeg.Finish();
        EXPECT_FALSE(decoded);
        EXPECT_TRUE(m_jpeg.SourceCorrupt());
        EXPECT_EQ(pxtest::levelledLines(m_log), std::vector<std::string>{c.line});
        expectDecodesCleanly();
    }
}

// Byte patterns that break a marker segment, each with the library's message.
TEST_F(TightJpegTest, CorruptMarkerFailsCleanlyAndTheNextImageDecodes) {
    struct Case {
        std::uint8_t marker;  // the segment to break
        std::size_t offset;   // from the marker's 0xFF
        std::uint8_t value;
        const char* error;
    };
    const Case cases[] = {
        {0xC0, 1, 0xC3, "E jpeg error: Unsupported JPEG process: SOF type 0xc3"},
        {0xC0, 4, 12, "E jpeg error: Unsupported JPEG data precision 12"},
        {0xDA, 4, 7, "E jpeg error: Bogus marker length"},
    };
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_log.clear();
        std::vector<std::uint8_t> bad = m_image;
        const std::uint8_t marker[2] = {0xFF, c.marker};
        auto at = std::search(bad.begin(), bad.end(), marker, marker + 2);
        ASSERT_NE(at, bad.end());
        at[c.offset] = c.value;
        const bool decoded = m_jpeg.ReadHeader(bad.data(), bad.size(), 3) && m_jpeg.Start();
        EXPECT_FALSE(decoded);
        EXPECT_EQ(pxtest::levelledLines(m_log), std::vector<std::string>{c.error});
        expectDecodesCleanly();
    }
}

TEST_F(TightJpegTest, CorruptTableBlockFailsAndEarlierTablesServeOn) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    std::vector<std::uint8_t> bad = m_tables;
    const std::uint8_t dqt[2] = {0xFF, 0xDB};
    auto at = std::search(bad.begin(), bad.end(), dqt, dqt + 2);
    ASSERT_NE(at, bad.end());
    at[4] = 0x05;  // Pq/Tq: table number 5
    EXPECT_FALSE(m_jpeg.LoadTables(bad.data(), bad.size()));
    EXPECT_EQ(pxtest::levelledLines(m_log), std::vector<std::string>{"E jpeg error: Bogus DQT index 5"});
    expectDecodesCleanly();
}

TEST_F(TightJpegTest, SkipPastTheChunkMarksTheSourceCorrupt) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    std::vector<std::uint8_t> bad = m_image;
    const std::uint8_t app1[4] = {0xFF, 0xE1, 0x7F, 0xFF};  // a segment of 32767 bytes
    bad.insert(bad.begin() + 2, app1, app1 + 4);
    Output out(3);
    ASSERT_TRUE(m_jpeg.ReadHeader(bad.data(), bad.size(), 3));
    EXPECT_TRUE(m_jpeg.SourceCorrupt());
    ASSERT_TRUE(m_jpeg.Start());
    EXPECT_FALSE(m_jpeg.ReadRows(out.rows.data()));
    expectDecodesCleanly();
}

TEST_F(TightJpegTest, TableBlockIsNoImage) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    EXPECT_FALSE(m_jpeg.ReadHeader(m_tables.data(), m_tables.size(), 3));
    EXPECT_EQ(pxtest::levelledLines(m_log), std::vector<std::string>{"E jpeg error: JPEG datastream contains no image"});
    expectDecodesCleanly();
}

}  // namespace

namespace {

// A whole progressive JPEG with its own tables: several scans, for which the
// library keeps the coefficients in arrays of its own allocator.
std::vector<std::uint8_t> progressiveImage(const std::vector<std::uint8_t>& pixels) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = WIDTH;
    c.image_height = HEIGHT;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[std::size_t(c.next_scanline) * WIDTH * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> image(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return image;
}

}  // namespace

// The library's memory for an image is kept for the next one: once an image
// of a kind has been decoded, later ones add no block, also after failures
// and after the multi-scan arrays the library allocates for itself.
TEST_F(TightJpegTest, ImageMemoryIsKeptForTheNextImages) {
    ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
    expectDecodesCleanly();
    const std::size_t blocks = m_jpeg.ImageArenaBlocks();
    EXPECT_GT(blocks, 0u);
    const std::vector<std::uint8_t> progressive = progressiveImage(m_pixels);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        expectDecodesCleanly();
        EXPECT_LE(maxError(decode(progressive, 3), m_pixels, 3), 12);
        // Its own tables replaced those of the table block.
        ASSERT_TRUE(m_jpeg.LoadTables(m_tables.data(), m_tables.size()));
        std::vector<std::uint8_t> cut(m_image.begin(), m_image.begin() + std::ptrdiff_t(m_image.size() / 2));
        Output out(3);
        ASSERT_TRUE(m_jpeg.ReadHeader(cut.data(), cut.size(), 3));
        ASSERT_TRUE(m_jpeg.Start());
        EXPECT_FALSE(m_jpeg.ReadRows(out.rows.data()));
    }
    expectDecodesCleanly();
    EXPECT_EQ(m_jpeg.ImageArenaBlocks(), blocks);
}

// Wherever the allocation lies, the rows start within the slack and no row of
// an even stride starts on a 16- or 32-byte boundary, where the library would
// write it past the cache.
TEST(CachedRowsStart, KeepsEveryRowOfAnEvenStrideOffTheBoundaries) {
    alignas(64) std::uint8_t block[64 + ROW_START_SLACK];
    for (std::size_t offset = 0; offset < 64; ++offset) {
        SCOPED_TRACE(offset);
        const std::uint8_t* const start = cachedRowsStart(block + offset);
        ASSERT_GE(start, block + offset);
        ASSERT_LE(start, block + offset + ROW_START_SLACK);
        // 3 and 4 bytes per pixel at widths 22, 17, 64 and 1366.
        for (const std::uintptr_t stride : {66u, 68u, 192u, 256u, 4098u})
            for (std::uintptr_t row = 0; row < 64; ++row)
                ASSERT_NE((reinterpret_cast<std::uintptr_t>(start) + row * stride) % 16, 0u)
                    << "stride " << stride << ", row " << row;
    }
}
