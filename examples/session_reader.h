// A minimal reader of the session files that `pixora record` writes, enough
// for the session viewer. The installed library has no session reader of its
// own; this file is the whole of the example's, so that it can be swapped for
// one that comes with the library.
//
//   header   "PXSN", version (32-bit, 1), record count (32-bit), the
//            DecoderOptions record (120 bytes, its stream field zero)
//   records  kind (1 byte), 3 zero bytes, message length (32-bit), payload
//            length (32-bit), the message bytes, the payload bytes
//
// All numbers little-endian. Kinds: 1 control (the whole record), 2 tile-cache,
// 3 copy-rectangle and 4 update (the 4-byte header), 5 set-option (a
// DecoderOptions record). The payload is what the message's body reads from
// the payload stream. Every length is checked against the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixora/PixoraMobile.h"

struct SessionRecord {
    std::uint8_t kind;
    std::vector<std::uint8_t> message;
    std::vector<std::uint8_t> payload;
};

struct SessionFile {
    DecoderOptions options;
    std::vector<SessionRecord> records;
};

enum : std::uint8_t {
    RECORD_CONTROL = 1,
    RECORD_TILE_CACHE = 2,
    RECORD_COPY_RECT = 3,
    RECORD_UPDATE = 4,
    RECORD_SET_OPTION = 5,
};

// Throws std::runtime_error for a file that cannot be read or is not whole.
inline SessionFile readSession(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        if (n > file.size() - at) throw std::runtime_error(path + ": ends at byte " + std::to_string(at));
        const std::uint8_t* part = file.data() + at;
        at += n;
        return part;
    };
    const auto word = [&] {
        const std::uint8_t* p = take(4);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    if (std::memcmp(take(4), "PXSN", 4) != 0) throw std::runtime_error(path + ": not a session file");
    if (const std::uint32_t version = word(); version != 1) {
        throw std::runtime_error(path + ": session file version " + std::to_string(version));
    }
    const std::uint32_t count = word();
    SessionFile session{};
    std::memcpy(&session.options, take(sizeof(DecoderOptions)), sizeof(DecoderOptions));
    for (std::uint32_t i = 0; i < count; ++i) {
        SessionRecord record{take(4)[0], {}, {}};
        const std::uint32_t messageLength = word();
        const std::uint32_t payloadLength = word();
        const std::uint8_t* message = take(messageLength);
        record.message.assign(message, message + messageLength);
        const std::uint8_t* payload = take(payloadLength);
        record.payload.assign(payload, payload + payloadLength);
        session.records.push_back(std::move(record));
    }
    return session;
}
