// The session file: a Session as bytes, all fields little-endian.
//
//   header   "PXSN", version (32-bit, 2), record count (32-bit),
//            the DecoderOptions record (120 bytes, the stream's 8 bytes zero)
//   records  kind (1 byte, RecordKind), 3 zero bytes, message length (32-bit),
//            payload length (32-bit), time (32-bit, milliseconds from the
//            session's start, never less than the record before's), the
//            message bytes, the payload bytes
//
// Version 1 files, whose record headers end before the time, are read as
// frames FIXED_FRAME_MS apart. docs/session-file.md describes the format.
//
// A message is the 4-byte MessageHeader of a tile-cache, copy-rectangle or
// update message, the whole record of a control message (never a payload),
// or the options of a set-option record (120 bytes, never a payload).
//
// A file comes from anywhere: the reader checks every length against the
// bytes that are left before it takes them and refuses a damaged file whole,
// or, when asked to, takes a file cut short up to its last whole record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "session.h"  // beside it, here and where it is installed

namespace sender {

inline constexpr std::uint32_t SESSION_FILE_VERSION = 2;
// The bytes of a record's header, before its message.
inline constexpr std::size_t RECORD_HEADER_BYTES = 16;

// Why a file was refused; what() says what is wrong and where.
class SessionFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a file's records were, and what was missing from it.
struct SessionFileLayout {
    std::uint32_t version = 0;
    std::size_t recordHeaderBytes = 0;  // RECORD_HEADER_BYTES, or 12 in version 1
    std::vector<std::size_t> recordOffsets;  // the byte each record starts at
    // Why the records stop before the count the header gives; empty for a
    // whole file.
    std::string truncation;
};

std::vector<std::uint8_t> encodeSession(const Session& session);
// The size of encodeSession's result, without making it.
std::size_t encodedSize(const Session& session);
// Throws SessionFileError for anything but a whole, well-formed file. With a
// layout, a file that ends early (inside a record, or before the count of
// records) gives the records before that end and says so in the layout;
// every other fault is still refused.
Session decodeSession(std::span<const std::uint8_t> file, SessionFileLayout* layout = nullptr);

// Throw SessionFileError also when the file cannot be written or read, with
// the path and the system's reason; the reader's reasons start with the path.
void writeSessionFile(const std::filesystem::path& path, const Session& session);
Session readSessionFile(const std::filesystem::path& path, SessionFileLayout* layout = nullptr);

}  // namespace sender
