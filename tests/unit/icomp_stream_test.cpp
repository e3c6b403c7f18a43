#include "pixora/icomp_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "log_capture.h"
#include "noise_bytes.h"
#include "raised_code.h"
#include "ready_reader.h"
#include "sender/deflate_chunker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pxtest::ByteStream;
using pxtest::LogCapture;
using pxtest::noiseBytes;
using pxtest::raisedCode;
using sender::appendChunk;
using sender::DeflateChunker;

constexpr std::size_t RAW_BUFSIZE = icomp_stream::RAW_BUFSIZE;

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Deflate bytes of exactly `size` (at least 20) that inflate to nothing:
// empty stored blocks (5 bytes) and empty fixed blocks followed by an empty
// stored block (6 bytes).
Bytes silentDeflate(std::size_t size) {
    static const Bytes stored = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    static const Bytes fixedThenStored = {0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    Bytes bytes;
    while (size % 5 != 0) {
        bytes.insert(bytes.end(), fixedThenStored.begin(), fixedThenStored.end());
        size -= 6;
    }
    for (; size > 0; size -= 5) bytes.insert(bytes.end(), stored.begin(), stored.end());
    return bytes;
}

// Stored (level 0) data whose deflate bytes, sync flush included, are exactly
// compressedSize long.
Bytes dataDeflatingTo(std::size_t compressedSize, int seed = 7) {
    for (std::size_t n = compressedSize; n > 0; --n) {
        DeflateChunker probe(0);
        if (probe.deflateMessage(noiseBytes(seed, n)).size() == compressedSize) return noiseBytes(seed, n);
    }
    ADD_FAILURE() << "no data deflates to " << compressedSize;
    return {};
}

std::vector<std::size_t> chunkLengths(const Bytes& wire) {
    std::vector<std::size_t> lengths;
    for (std::size_t p = 0; p + 2 <= wire.size();) {
        const std::size_t length = wire[p] | wire[p + 1] << 8;
        lengths.push_back(length);
        p += 2 + length;
    }
    return lengths;
}

Bytes readBytes(icomp_stream& reader, std::size_t n) {
    Bytes out(n);
    EXPECT_EQ(reader.read(out.data(), n), 1);
    return out;
}

class ReaderTest : public testing::Test {
protected:
    ByteStream stream;
    DeflateChunker chunker;

    void addMessage(const Bytes& data) {
        Bytes wire;
        chunker.addMessage(data, wire);
        stream.append(wire);
    }
    void addChunk(const Bytes& deflated) {
        Bytes wire;
        appendChunk(deflated, wire);
        stream.append(wire);
    }
};

TEST_F(ReaderTest, RequestSpanningSeveralChunksIsServedWhole) {
    const Bytes data = noiseBytes(1, 9000);
    addMessage(data);
    pxtest::ReadyReader reader(&stream);
    EXPECT_EQ(readBytes(reader, data.size()), data);
    reader.checkSync();
    EXPECT_EQ(stream.remaining(), 0u);
}

TEST_F(ReaderTest, InflatedBytesWaitForTheNextRequestAndTheNextMessage) {
    const Bytes first = noiseBytes(1, 300), second = noiseBytes(2, 200);
    addMessage(first);
    pxtest::ReadyReader reader(&stream);
    EXPECT_EQ(readBytes(reader, 100), Bytes(first.begin(), first.begin() + 100));
    const int readsAfterFirstChunk = stream.reads();
    EXPECT_EQ(readBytes(reader, 150), Bytes(first.begin() + 100, first.begin() + 250));
    EXPECT_EQ(stream.reads(), readsAfterFirstChunk);
    reader.checkSync();

    addMessage(second);
    const Bytes expected = concat(Bytes(first.begin() + 250, first.end()), second);
    EXPECT_EQ(readBytes(reader, expected.size()), expected);
    reader.checkSync();
    EXPECT_EQ(stream.remaining(), 0u);
}

TEST_F(ReaderTest, FlushOnlyChunksArePassedOver) {
    const Bytes data = noiseBytes(3, 50);
    addChunk(Bytes(DeflateChunker::flushMarker().begin(), DeflateChunker::flushMarker().end()));
    addChunk(silentDeflate(600));
    addMessage(data);
    pxtest::ReadyReader reader(&stream);
    EXPECT_EQ(readBytes(reader, data.size()), data);
    reader.checkSync();
    EXPECT_EQ(stream.remaining(), 0u);
}

TEST_F(ReaderTest, GetWordWithOneByteBufferedTakesTheFirstByteOfTheNextInflate) {
    addMessage({0x11, 0x22, 0x33});
    addMessage({0x44, 0x55});
    pxtest::ReadyReader reader(&stream);
    std::uint8_t byte = 0, word[2] = {};
    reader.getByte(&byte);
    EXPECT_EQ(byte, 0x11);
    reader.getByte(&byte);
    EXPECT_EQ(byte, 0x22);
    reader.getWord(word);
    EXPECT_EQ(word[0], 0x33);
    EXPECT_EQ(word[1], 0x44);
    reader.getByte(&byte);
    EXPECT_EQ(byte, 0x55);
}

TEST_F(ReaderTest, ZeroLengthChunkMakesInflateFailWithNoProgress) {
    addChunk({});
    pxtest::ReadyReader reader(&stream);
    LogCapture capture;
    std::uint8_t byte;
    EXPECT_EQ(raisedCode([&] { reader.getByte(&byte); }), PIXORA_E_INFLATE_FAILED);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'E');
    EXPECT_EQ(lines[0].message, "inflate return -5: ???");
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "icomp_stream.h");
}

TEST_F(ReaderTest, ChunkOf2052IsAcceptedAndEndsTheMessage) {
    const Bytes data = noiseBytes(4, 100);
    const Bytes deflated = chunker.deflateMessage(data);
    addChunk(concat(silentDeflate(2052 - deflated.size()), deflated));
    pxtest::ReadyReader reader(&stream);
    EXPECT_EQ(readBytes(reader, data.size()), data);
    reader.checkSync();
    EXPECT_EQ(reader.zippedTotal(), 2052);
    EXPECT_EQ(stream.remaining(), 0u);
}

TEST_F(ReaderTest, ChunkOf2053IsRefused) {
    stream.append({0x05, 0x08});
    stream.append(silentDeflate(2053));
    pxtest::ReadyReader reader(&stream);
    LogCapture capture;
    std::uint8_t byte;
    EXPECT_EQ(raisedCode([&] { reader.getByte(&byte); }), PIXORA_E_INVALID_DATA);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'E');
    EXPECT_EQ(lines[0].message, "Invalid ziplength=2053");
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "icomp_stream.cpp");
    EXPECT_EQ(stream.position(), 2u);
}

// Messages whose deflate bytes end exactly on a chunk: the tail chunk follows
// and checkSync takes it.
TEST_F(ReaderTest, MessageEndingOn2048IsFollowedByItsTailChunk) {
    for (std::size_t size : {std::size_t(2048), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        ByteStream wire;
        DeflateChunker stored(0);
        const Bytes data = dataDeflatingTo(size);
        Bytes bytes;
        stored.addMessage(data, bytes);
        std::vector<std::size_t> expected(size / 2048, 2048);
        expected.push_back(DeflateChunker::flushMarker().size());
        EXPECT_EQ(chunkLengths(bytes), expected);
        wire.append(bytes);

        pxtest::ReadyReader reader(&wire);
        EXPECT_EQ(readBytes(reader, data.size()), data);
        EXPECT_EQ(wire.remaining(), 2 + DeflateChunker::flushMarker().size());
        reader.checkSync();
        EXPECT_EQ(wire.remaining(), 0u);
        EXPECT_EQ(reader.zippedTotal(), std::int32_t(size + DeflateChunker::flushMarker().size()));
    }
}

TEST_F(ReaderTest, ChunkerCutsAMessageIn2048ByteChunksAndAShorterLast) {
    Bytes wire;
    DeflateChunker stored(0);
    stored.addMessage(dataDeflatingTo(5000), wire);
    EXPECT_EQ(chunkLengths(wire), (std::vector<std::size_t>{2048, 2048, 904}));
}

TEST_F(ReaderTest, MessageFillingTheRawBufferExactlyPassesTheCheck) {
    const Bytes zeros(RAW_BUFSIZE, 0);
    addMessage(zeros);
    addMessage({1, 2, 3});
    pxtest::ReadyReader reader(&stream);
    EXPECT_EQ(readBytes(reader, zeros.size()), zeros);
    reader.checkSync();
    EXPECT_EQ(readBytes(reader, 3), (Bytes{1, 2, 3}));
    reader.checkSync();
}

// A message that stops inside the closing marker's block header leaves the
// inflater mid-block, where no state can be saved.
TEST_F(ReaderTest, MessageStoppingInsideABlockHeaderFailsTheCheck) {
    const Bytes zeros(RAW_BUFSIZE, 0);
    Bytes deflated = chunker.deflateMessage(zeros);
    ASSERT_EQ(Bytes(deflated.end() - 4, deflated.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    deflated.resize(deflated.size() - 4);  // the marker's length fields
    addChunk(deflated);
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, RAW_BUFSIZE);
    LogCapture capture;
    EXPECT_EQ(raisedCode([&] { reader.checkSync(); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(capture.messages('E'), std::vector<std::string>{"m_unzip->getZippedDataSize() == 0"});
}

struct SyncFailure {
    const char* name;
    Bytes tail;                 // deflate bytes of the chunk after a 2048-byte end
    std::uint32_t code;
    std::string line;
};

void PrintTo(const SyncFailure& c, std::ostream* os) { *os << c.name; }

class CheckSyncFailure : public ReaderTest, public testing::WithParamInterface<SyncFailure> {};

TEST_P(CheckSyncFailure, LogsTheFailedCheckAndRaises) {
    DeflateChunker stored(0);
    const Bytes data = dataDeflatingTo(2048);
    Bytes deflated = stored.deflateMessage(data);
    addChunk(deflated);
    addChunk(GetParam().tail);
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, data.size());
    LogCapture capture;
    EXPECT_EQ(raisedCode([&] { reader.checkSync(); }), GetParam().code);
    EXPECT_EQ(capture.messages('E'), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CheckSyncFailure,
    testing::Values(
        SyncFailure{"ProducesBytes", DeflateChunker(0).deflateMessage(Bytes{9}), PIXORA_E_INVALID_DATA,
                    "0 == RAW_BUFSIZE - m_unzip->getUnzipBufSize()"},
        SyncFailure{"Is2048Long", silentDeflate(2048), PIXORA_E_INVALID_DATA,
                    "zippedLen < SYNCED_ZIPBUF_MOBILE"},
        SyncFailure{"Is2050Long", silentDeflate(2050), PIXORA_E_INVALID_DATA,
                    "zippedLen < SYNCED_ZIPBUF_MOBILE"},
        SyncFailure{"StopsInsideABlockHeader", {0x00}, PIXORA_E_INVALID_DATA,
                    "m_unzip->getZippedDataSize() == 0"},
        SyncFailure{"IsEmpty", {}, PIXORA_E_INFLATE_FAILED, "inflate return -5: ???"},
        SyncFailure{"IsNoDeflate", {0xFF, 0xFF, 0xFF}, PIXORA_E_INFLATE_FAILED,
                    "inflate return -3: invalid block type"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ReaderTest, CompressedBytesLeftAfterTheMessageFailTheCheck) {
    const Bytes zeros(RAW_BUFSIZE + 1, 0);
    addMessage(zeros);
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, RAW_BUFSIZE);
    LogCapture capture;
    EXPECT_EQ(raisedCode([&] { reader.checkSync(); }), PIXORA_E_INVALID_DATA);
    EXPECT_EQ(capture.messages('E'), std::vector<std::string>{"m_unzip->getZippedDataSize() == 0"});
}

TEST_F(ReaderTest, AfterResetAReferenceIntoTheOldHistoryFails) {
    const Bytes data = noiseBytes(5, 1000);
    addMessage(data);
    addMessage(data);
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, data.size());
    reader.checkSync();
    reader.reset();
    LogCapture capture;
    std::uint8_t byte;
    EXPECT_EQ(raisedCode([&] { reader.getByte(&byte); }), PIXORA_E_INFLATE_FAILED);
    EXPECT_EQ(capture.messages('E'),
              std::vector<std::string>{"inflate return -3: invalid distance too far back"});
}

TEST_F(ReaderTest, AfterResetOnBothSidesTheStreamStartsAfresh) {
    const Bytes data = noiseBytes(5, 1000);
    addMessage(data);
    chunker.reset();
    addMessage(data);
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, data.size());
    reader.checkSync();
    reader.reset();
    EXPECT_EQ(readBytes(reader, data.size()), data);
    reader.checkSync();
}

TEST_F(ReaderTest, FailedReadAtEveryOffsetOfTheChunksRaisesReadFailed) {
    const Bytes data = dataDeflatingTo(2048 + 100);
    DeflateChunker stored(0);
    Bytes wire;
    stored.addMessage(data, wire);
    ASSERT_EQ(chunkLengths(wire).size(), 2u);
    for (std::size_t offset = 0; offset < wire.size(); ++offset) {
        SCOPED_TRACE(offset);
        ByteStream failing(wire);
        failing.failAt(offset);
        pxtest::ReadyReader reader(&failing);
        LogCapture capture;
        Bytes out(data.size());
        EXPECT_EQ(raisedCode([&] { reader.read(out.data(), out.size()); }), PIXORA_E_READ_FAILED);
        EXPECT_TRUE(capture.messages('E').empty());
    }
}

TEST_F(ReaderTest, FailedReadOfTheTailChunkRaisesReadFailed) {
    const Bytes data = dataDeflatingTo(2048);
    DeflateChunker stored(0);
    Bytes wire;
    stored.addMessage(data, wire);
    for (std::size_t offset = 2 + 2048; offset < wire.size(); ++offset) {
        SCOPED_TRACE(offset);
        ByteStream failing(wire);
        failing.failAt(offset);
        pxtest::ReadyReader reader(&failing);
        readBytes(reader, data.size());
        EXPECT_EQ(raisedCode([&] { reader.checkSync(); }), PIXORA_E_READ_FAILED);
    }
}

TEST_F(ReaderTest, ZippedTotalAddsUpChunkLengthsUntilCleared) {
    Bytes first, second;
    chunker.addMessage(noiseBytes(6, 5000), first);
    chunker.addMessage(noiseBytes(7, 10), second);
    stream.append(first);
    stream.append(second);
    const auto sum = [](const Bytes& wire) {
        const auto lengths = chunkLengths(wire);
        return std::int32_t(std::accumulate(lengths.begin(), lengths.end(), std::size_t(0)));
    };
    pxtest::ReadyReader reader(&stream);
    readBytes(reader, 5000);
    reader.checkSync();
    EXPECT_EQ(reader.zippedTotal(), sum(first));
    readBytes(reader, 10);
    EXPECT_EQ(reader.zippedTotal(), sum(first) + sum(second));
    reader.clearZippedTotal();
    EXPECT_EQ(reader.zippedTotal(), 0);
}

TEST(ReaderLifecycle, TraceLinesOfInitResetAndDestroy) {
    ByteStream stream;
    LogCapture capture;
    {
        pxtest::ReadyReader reader(&stream);
        reader.reset();
        EXPECT_NE(reader.inflater(), nullptr);
    }
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"{ icomp_stream::init", "{ unzip::unzip", "} unzip::unzip",
                                        "} icomp_stream::init", "{ icomp_stream::reset", "{ unzip::unzip",
                                        "} unzip::unzip", "{ unzip::~unzip", "} unzip::~unzip",
                                        "} icomp_stream::reset", "{ icomp_stream::destroy", "{ unzip::~unzip",
                                        "} unzip::~unzip", "stream deleted", "} icomp_stream::destroy"}));
    EXPECT_EQ(capture.messages('D'), std::vector<std::string>{"stream deleted"});
}

TEST(ReaderSnapshot, StateSavedBetweenMessagesContinuesInAFreshReader) {
    const Bytes base = noiseBytes(8, 30000);
    const Bytes messages[] = {base, Bytes(base.begin() + 1000, base.begin() + 21000),
                              concat(noiseBytes(9, 50), base)};
    DeflateChunker chunker;
    Bytes wire[3];
    for (int i = 0; i < 3; ++i) chunker.addMessage(messages[i], wire[i]);

    ByteStream uninterruptedStream;
    for (const Bytes& w : wire) uninterruptedStream.append(w);
    pxtest::ReadyReader uninterrupted(&uninterruptedStream);
    ByteStream firstStream(wire[0]);
    pxtest::ReadyReader first(&firstStream);
    EXPECT_EQ(readBytes(uninterrupted, messages[0].size()), messages[0]);
    uninterrupted.checkSync();
    EXPECT_EQ(readBytes(first, messages[0].size()), messages[0]);
    first.checkSync();

    Bytes state(std::size_t(inflateStreamSize(first.inflater()->record())));
    ASSERT_EQ(inflateStreamSave(state.data(), first.inflater()->record()), std::int32_t(state.size()));

    ByteStream restStream;
    restStream.append(wire[1]);
    restStream.append(wire[2]);
    pxtest::ReadyReader restored(&restStream);
    ASSERT_EQ(inflateStreamLoad(state.data(), restored.inflater()->record()), std::int32_t(state.size()));
    for (int i = 1; i < 3; ++i) {
        const Bytes expected = readBytes(uninterrupted, messages[i].size());
        uninterrupted.checkSync();
        EXPECT_EQ(expected, messages[i]);
        EXPECT_EQ(readBytes(restored, messages[i].size()), expected);
        restored.checkSync();
    }
}

TEST(StreamRead, DeliversOrLogsTheFailedRead) {
    ByteStream stream(Bytes{1, 2, 3});
    std::uint8_t buffer[4] = {};
    LogCapture capture;
    EXPECT_TRUE(stream_read(&stream, buffer, 2));
    EXPECT_EQ(buffer[1], 2);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_FALSE(stream_read(&stream, buffer, 4));
    // The log prints %p as Windows does: hexadecimal in capitals, all digits.
    char expected[64];
    std::snprintf(expected, sizeof expected, "pixora_stream->Read(%0*zX, 4)", int(2 * sizeof(void*)),
                  reinterpret_cast<std::size_t>(buffer));
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 'E');
    EXPECT_EQ(lines[0].message, expected);
    EXPECT_EQ(lines[0].location.substr(0, lines[0].location.find(':')), "icomp_stream.cpp");
}

struct RaisingStream final : IPayloadStream {
    std::int32_t Read(void*, std::int32_t) override { ns17::raiseException(0xC0000005); }
};

TEST(StreamRead, FailureRaisedInsideReadIsReportedByItsGuardAndPassedOn) {
    RaisingStream stream;
    std::uint8_t buffer[8];
    LogCapture capture;
    EXPECT_EQ(raisedCode([&] { stream_read(&stream, buffer, 8); }), 0xC0000005);
    const auto messages = capture.messages('E');
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].rfind("exception stream_read(", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(",8): excode=0xc0000005"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], messages[0]);
}

#ifndef _WIN32  // assertFail's MessageBoxA is a real box on Windows that no test can answer
TEST(StreamReadDeathTest, NullStreamIsACallerError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::uint8_t buffer[1];
    EXPECT_DEATH(stream_read(nullptr, buffer, 1), "stm");
}
#endif

}  // namespace
