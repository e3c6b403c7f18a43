#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sender/session_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

DecoderOptions sampleOptions() {
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH;
    options.encoding = 'Z';
    options.viewBpp = 16;
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.screenRect = {0, 0, 64, 32};
    return options;
}

// One record of each kind.
sender::Session sampleSession() {
    sender::Session session;
    session.options = sampleOptions();
    session.addControl(Bytes{MSG_PALETTE, 0, 1, 0, 0x10, 0x20, 0x30, 0});
    session.addTileCache(TileCacheMessage{{0, CACHE_ADD, 1}}, Bytes(12, 0x07));
    session.addCopyRect(CopyRectMessage{{0, 0, 1}}, Bytes{0, 0, 0xFC, 0xFF, 0, 0, 0, 0, 8, 0, 8, 0});
    session.addUpdate(UpdateMessage{{0, 0, 2}}, Bytes{1, 2, 3});
    session.addSetOption(sampleOptions());
    return session;
}

std::string refusal(const Bytes& file) {
    try {
        sender::decodeSession(file);
    } catch (const sender::SessionFileError& e) {
        return e.what();
    }
    return "accepted";
}

void putWord(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(value >> (8 * i));
}

// Offsets in the encoded sampleSession: header 132 bytes, then records of a
// 16-byte header, the message and the payload.
constexpr std::size_t FIRST_RECORD = 132;
constexpr std::size_t TILE_RECORD = FIRST_RECORD + 16 + 8;
constexpr std::size_t COPY_RECORD = TILE_RECORD + 16 + 4 + 12;
constexpr std::size_t UPDATE_RECORD = COPY_RECORD + 16 + 4 + 12;
constexpr std::size_t OPTION_RECORD = UPDATE_RECORD + 16 + 4 + 3;

TEST(SessionFile, EncodesHeaderOptionsAndRecordsLittleEndian) {
    sender::Session session;
    session.options = sampleOptions();
    session.setTime(0x01020304);
    session.addUpdate(UpdateMessage{{0, 0, 0x0102}}, Bytes{0xAA, 0xBB});
    const Bytes file = sender::encodeSession(session);

    Bytes expected = {'P', 'X', 'S', 'N', 2, 0, 0, 0, 1, 0, 0, 0};
    const Bytes options = {
        0, 0, 0, 0,   0x23, 0, 0, 0,  'Z', 0, 0, 0,  16, 0, 0, 0,    // reserved, flags, encoding, view
        32, 0, 0, 0,  0, 0, 0, 0,     0, 0, 0, 0,    0, 0, 0, 0,     // host, reserved, qualities
        0, 0, 0, 0,   0, 0, 0, 0,     0, 0, 0, 0,                    // reserved, cache count, reserved
        1, 0, 0, 0,   1, 0, 0, 0,     0, 0, 0, 0,    0, 0, 0, 0,     // server ratio
        0, 0, 0, 0,   0, 0, 0, 0,                                    // reserved
        0, 0, 0, 0,   0, 0, 0, 0,                                    // stream: not stored
        0, 0, 0, 0,   0, 0, 0, 0,     0, 0, 0, 0,    0, 0, 0, 0,     // reserved
        0, 0, 0, 0,   0, 0, 0, 0,                                    // rotation, reserved
        0, 0, 0, 0,   0, 0, 0, 0,     64, 0, 0, 0,   32, 0, 0, 0,    // screen rectangle
        0, 0, 0, 0};
    ASSERT_EQ(options.size(), 120u);
    expected.insert(expected.end(), options.begin(), options.end());
    const Bytes record = {4, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0x02, 0x01, 0xAA, 0xBB};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(file, expected);
}

TEST(SessionFile, StreamPointerIsNeitherWrittenNorRead) {
    DecoderOptions options = sampleOptions();
    int somewhere = 0;
    options.stream.pointer = reinterpret_cast<IPayloadStream*>(&somewhere);
    const auto bytes = sender::optionsBytes(options);
    for (std::size_t i = 68; i < 76; ++i) EXPECT_EQ(bytes[i], 0) << i;

    auto withPointer = bytes;
    withPointer[70] = 0x5A;
    const IPayloadStream* stream = sender::optionsFromBytes(withPointer).stream.pointer;
    EXPECT_EQ(stream, nullptr);
}

TEST(SessionFile, RoundTripKeepsEveryRecord) {
    const sender::Session session = sampleSession();
    const sender::Session read = sender::decodeSession(sender::encodeSession(session));

    EXPECT_EQ(sender::optionsBytes(read.options), sender::optionsBytes(session.options));
    EXPECT_EQ(read.payload, session.payload);
    ASSERT_EQ(read.records.size(), session.records.size());
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        EXPECT_EQ(read.records[i].kind, session.records[i].kind) << i;
        EXPECT_EQ(read.records[i].message, session.records[i].message) << i;
        EXPECT_EQ(read.records[i].payloadOffset, session.records[i].payloadOffset) << i;
        EXPECT_EQ(read.records[i].payloadSize, session.records[i].payloadSize) << i;
    }
}

TEST(SessionFile, WritesAndReadsAFile) {
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / "session_file_test.pxsn";
    const sender::Session session = sampleSession();
    sender::writeSessionFile(path, session);
    EXPECT_EQ(sender::readSessionFile(path).payload, session.payload);
    std::filesystem::remove(path);
    EXPECT_THROW(sender::readSessionFile(path), sender::SessionFileError);
}

TEST(SessionFile, EveryTruncationIsRefused) {
    const Bytes file = sender::encodeSession(sampleSession());
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_NE(refusal(Bytes(file.begin(), file.begin() + std::ptrdiff_t(size))), "accepted")
            << size;
    }
}

// A version 1 file: record headers of 12 bytes, no times.
Bytes asVersion1(const sender::Session& session) {
    Bytes file = sender::encodeSession(session);
    putWord(file, 4, 1);
    Bytes out(file.begin(), file.begin() + std::ptrdiff_t(FIRST_RECORD));
    for (std::size_t at = FIRST_RECORD; at < file.size();) {
        const auto word = [&file](std::size_t i) {
            return std::uint32_t(file[i] | file[i + 1] << 8 | file[i + 2] << 16 | std::uint32_t(file[i + 3]) << 24);
        };
        const std::size_t body = word(at + 4) + word(at + 8);
        out.insert(out.end(), file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 12));
        out.insert(out.end(), file.begin() + std::ptrdiff_t(at + 16), file.begin() + std::ptrdiff_t(at + 16 + body));
        at += 16 + body;
    }
    return out;
}

// Files of version 1 are read with their frames FIXED_FRAME_MS apart;
// version 2 keeps each record's own time.
TEST(SessionFile, ReadsTimesOrFixedFramesOfVersion1) {
    sender::Session session;
    session.options = sampleOptions();
    const std::uint32_t arrivals[] = {0, 15, 15, 1000};
    for (const std::uint32_t time : arrivals) {
        session.setTime(time);
        session.addUpdate(UpdateMessage{{0, 0, 0}}, {});
        if (time == 15) session.addTileCache(TileCacheMessage{{0, CACHE_ADD, 1}}, Bytes(12, 0x07));
    }
    EXPECT_EQ(sender::frameTimes(sender::decodeSession(sender::encodeSession(session))),
              (std::vector<std::uint32_t>{0, 15, 15, 1000}));
    sender::SessionFileLayout layout;
    const sender::Session old = sender::decodeSession(asVersion1(session), &layout);
    EXPECT_EQ(layout.version, 1u);
    EXPECT_EQ(layout.recordHeaderBytes, 12u);
    EXPECT_EQ(old.payload, session.payload);
    EXPECT_EQ(sender::frameTimes(old), (std::vector<std::uint32_t>{0, 40, 80, 120}));
    EXPECT_EQ(old.records[2].timeMs, 40u);  // the tile add of the second frame
    EXPECT_THROW(session.setTime(999), std::invalid_argument);
}

// Asked for its layout, a file cut anywhere after its header gives the whole
// records before the cut, where they started, and why the rest is missing.
TEST(SessionFile, ACutFileKeepsItsWholeRecords) {
    const Bytes file = sender::encodeSession(sampleSession());
    const std::size_t starts[] = {FIRST_RECORD, TILE_RECORD, COPY_RECORD, UPDATE_RECORD, OPTION_RECORD,
                                  file.size()};
    for (std::size_t size = FIRST_RECORD; size <= file.size(); ++size) {
        sender::SessionFileLayout layout;
        const sender::Session read =
            sender::decodeSession(Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)), &layout);
        std::size_t whole = 0;
        while (whole < 5 && starts[whole + 1] <= size) ++whole;
        ASSERT_EQ(read.records.size(), whole) << size;
        EXPECT_EQ(layout.recordOffsets, std::vector<std::size_t>(starts, starts + whole)) << size;
        EXPECT_EQ(layout.truncation.empty(), size == file.size()) << size << ": " << layout.truncation;
        if (whole == 3) {
            EXPECT_EQ(read.payload.size(), 12u + 12u) << size;
        }
    }
    sender::SessionFileLayout layout;
    Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(UPDATE_RECORD + 15));
    sender::decodeSession(cut, &layout);
    EXPECT_EQ(layout.truncation, "record 3 of 5 at byte 220: the file ends inside the record header");
    // Damage other than an early end is refused all the same.
    cut[TILE_RECORD] = 10;
    EXPECT_THROW(sender::decodeSession(cut, &layout), sender::SessionFileError);
}

// A folder is refused at the read on Linux and at the open on Windows, each
// with the system's reason.
TEST(SessionFile, OpenAndReadFailuresNameTheFileAndTheReason) {
    const std::filesystem::path folder = ::testing::TempDir();
    const std::filesystem::path missing = folder / "no-such-session.pxsn";
    const struct {
        std::filesystem::path path;
        std::vector<std::string> says;
    } failures[] = {
        {missing, {missing.string() + ": cannot open: No such file or directory"}},
        {folder,
         {folder.string() + ": cannot read: Is a directory", folder.string() + ": cannot open: Permission denied"}},
    };
    for (const auto& f : failures) {
        try {
            sender::readSessionFile(f.path);
            ADD_FAILURE() << f.path << " read";
        } catch (const sender::SessionFileError& e) {
            EXPECT_NE(std::find(f.says.begin(), f.says.end(), e.what()), f.says.end()) << e.what();
        }
    }
}

struct Damage {
    const char* name;
    void (*apply)(Bytes& file);
    const char* message;
};

const Damage DAMAGES[] = {
    {"signature", [](Bytes& f) { f[3] = 'X'; }, "session file: no \"PXSN\" signature: not a session file"},
    {"version", [](Bytes& f) { putWord(f, 4, 3); }, "session file: version 3, this build reads versions 1 and 2"},
    {"inside header", [](Bytes& f) { f.resize(100); },
     "session file: the file ends inside its header (100 of 132 bytes)"},
    {"record count past the records", [](Bytes& f) { putWord(f, 8, 6); },
     "session file: record 5 of 6 at byte 379: the file ends inside the record header"},
    {"record count the file cannot hold", [](Bytes& f) { putWord(f, 8, 0x40000000); },
     "session file: 1073741824 records cannot fit in the 247 bytes after the header"},
    {"message past the end", [](Bytes& f) { putWord(f, UPDATE_RECORD + 4, 0xFFFFFFFF); },
     "session file: record 3 (update) at byte 220: a message of 4294967295 bytes runs past the "
     "end of the file (143 bytes left)"},
    {"payload past the end", [](Bytes& f) { putWord(f, UPDATE_RECORD + 8, 140); },
     "session file: record 3 (update) at byte 220: a payload of 140 bytes runs past the end of the "
     "file (139 bytes left)"},
    {"time going back", [](Bytes& f) { putWord(f, TILE_RECORD + 12, 5); },
     "session file: record 2 (copy-rectangle) at byte 188: its time 0 ms is before the record before's (5 ms)"},
    {"unknown kind", [](Bytes& f) { f[TILE_RECORD] = 10; },
     "session file: record 1 (unknown) at byte 156: unknown record kind 10"},
    {"state record with a payload", [](Bytes& f) { f[TILE_RECORD] = 9; },
     "session file: record 1 (canvas) at byte 156: a payload of 12 bytes where none belongs"},
    {"header of 3 bytes", [](Bytes& f) {
         putWord(f, UPDATE_RECORD + 4, 3);
         putWord(f, UPDATE_RECORD + 8, 4);
     },
     "session file: record 3 (update) at byte 220: a message of 3 bytes, not the 4-byte header"},
    {"unknown control type", [](Bytes& f) { f[FIRST_RECORD + 16] = 13; },
     "session file: record 0 (control) at byte 132: unknown control type 13"},
    {"palette longer than its record", [](Bytes& f) { f[FIRST_RECORD + 18] = 2; },
     "session file: record 0 (control) at byte 132: type 11 with count 2 needs 12 bytes, the "
     "record holds 8"},
    {"options with a payload", [](Bytes& f) {
         putWord(f, OPTION_RECORD + 8, 1);
         f.push_back(0);
     },
     "session file: record 4 (set-option) at byte 243: a payload of 1 bytes where none belongs"},
    {"bytes after the last record", [](Bytes& f) { f.push_back(0); },
     "session file: 1 bytes after the last of 5 records"},
};

class SessionFileDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(SessionFileDamage, IsRefusedWithItsReason) {
    Bytes file = sender::encodeSession(sampleSession());
    GetParam().apply(file);
    EXPECT_EQ(refusal(file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Damages, SessionFileDamage, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(SessionFile, SessionRefusesControlRecordsTheFileWould) {
    sender::Session session;
    EXPECT_THROW(session.addControl(Bytes{MSG_CLIP, 0, 0, 0, 1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(session.addControl(Bytes{99, 0, 0, 0}), std::invalid_argument);
    session.addControl(Bytes{MSG_CLIP, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0});
    EXPECT_EQ(session.records.size(), 1u);
}

}  // namespace
