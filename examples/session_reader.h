// The session files that `pixora record` writes, read with the reader that
// comes with the library (the static library PixoraMobile::session, header
// "pixora/sender/session_file.h"; docs/session-file.md describes the format),
// and handed to the session viewer record by record, each with its payload.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pixora/PixoraMobile.h"
#include "pixora/sender/session_file.h"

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
    RECORD_CONTROL = std::uint8_t(sender::RecordKind::Control),
    RECORD_TILE_CACHE = std::uint8_t(sender::RecordKind::TileCache),
    RECORD_COPY_RECT = std::uint8_t(sender::RecordKind::CopyRect),
    RECORD_UPDATE = std::uint8_t(sender::RecordKind::Update),
    RECORD_SET_OPTION = std::uint8_t(sender::RecordKind::SetOption),
};

// Throws sender::SessionFileError (a std::runtime_error) for a file that
// cannot be read or is not whole, with the file and the reason.
inline SessionFile readSession(const std::string& path) {
    const sender::Session read = sender::readSessionFile(path);
    SessionFile session{read.options, {}};
    for (const sender::SessionRecord& record : read.records) {
        const std::span<const std::uint8_t> payload = read.payloadOf(record);
        session.records.push_back({std::uint8_t(record.kind), record.message, {payload.begin(), payload.end()}});
    }
    return session;
}
