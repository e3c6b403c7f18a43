// A recorded session of one remote screen: the options the viewer creates its
// screen decoder with, then every message in arrival order with the payload
// bytes its body pulls from the payload stream. The session file format
// (session_file.h) stores exactly this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pixora/PixoraMobile.h"

namespace sender {

enum class RecordKind : std::uint8_t {
    Control = 1,    // the whole control record: header and body
    TileCache = 2,  // the 4-byte header; the records in the payload
    CopyRect = 3,   // the 4-byte header; shift and rectangles in the payload
    Update = 4,     // the 4-byte header; the encoding's body in the payload
    SetOption = 5,  // a DecoderOptions record (stream not stored) for SetOption
    // The screen decoder's state as a cut session starts with it, restored
    // before the first message; the bytes as the snapshot operations write them.
    StreamState = 6,  // the saved inflate state (SaveStreamState)
    CacheState = 7,   // the TileCacheState record (GetCacheState)
    CursorState = 8,  // the cursor state record (GetCursorState)
    Canvas = 9,       // the canvas's pixels, its rows as its DIB section holds them
};

// Whether records of this kind carry the screen decoder's state.
inline bool isStateRecord(RecordKind kind) { return kind >= RecordKind::StreamState && kind <= RecordKind::Canvas; }

// "control", "tile-cache", "copy-rectangle", "update", "set-option",
// "stream-state", "cache-state", "cursor-state", "canvas" or "unknown".
const char* recordKindName(RecordKind kind);

// An encoding letter as the tool prints it: 'R' when printable, else its
// value (0x07), as a damaged file may hold anything there.
std::string encodingText(std::int32_t encoding);

inline constexpr std::size_t OPTIONS_BYTES = sizeof(DecoderOptions);

// The options as 30 little-endian words with the stream's 8 bytes zero: a
// pointer means nothing outside the process that held it.
std::array<std::uint8_t, OPTIONS_BYTES> optionsBytes(const DecoderOptions& options);
// The record from such bytes, the stream null.
DecoderOptions optionsFromBytes(std::span<const std::uint8_t, OPTIONS_BYTES> bytes);

// Bytes a control record needs for its type and count: palette entries,
// clip rectangles (the first one is always there), or the header alone; 0
// for a type the screen decoder does not know.
std::size_t controlRecordBytes(const MessageHeader& header);

// What is wrong with a record of this kind, or an empty text when nothing is:
// tile-cache, copy-rectangle and update messages are their 4-byte header;
// a control record holds the bytes its type and count need; set-option
// records are 120 bytes of options; state records hold at least one byte;
// only the first three have payloads.
std::string recordFault(RecordKind kind, std::span<const std::uint8_t> message,
                        std::size_t payloadSize);

// The pace of sessions that carry no time of their own (files of version 1,
// the demo's desktop): 25 frames a second.
inline constexpr std::uint32_t FIXED_FRAME_MS = 40;

struct SessionRecord {
    RecordKind kind;
    std::vector<std::uint8_t> message;
    std::size_t payloadOffset;  // into Session::payload
    std::size_t payloadSize;
    std::uint32_t timeMs = 0;  // when the message arrived, from the session's start
};

struct Session {
    DecoderOptions options{};  // stream null
    std::vector<SessionRecord> records;
    std::vector<std::uint8_t> payload;  // the records' payloads back to back, in record order

    // Appends one message. Throws std::invalid_argument for a control record
    // with a recordFault.
    void addControl(std::span<const std::uint8_t> record);
    void addTileCache(const TileCacheMessage& header, std::span<const std::uint8_t> payload);
    void addCopyRect(const CopyRectMessage& header, std::span<const std::uint8_t> payload);
    void addUpdate(const UpdateMessage& header, std::span<const std::uint8_t> payload);
    void addSetOption(const DecoderOptions& options);
    // The record of another session, its message and payload, at this
    // session's time.
    void addCopyOf(const Session& from, const SessionRecord& record);
    // A state record (isStateRecord) of these bytes; throws
    // std::invalid_argument for another kind or no bytes.
    void addState(RecordKind kind, std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> payloadOf(const SessionRecord& record) const {
        return std::span(payload).subspan(record.payloadOffset, record.payloadSize);
    }

    // The messages added from now on arrive at ms from the session's start.
    // Throws std::invalid_argument for a time before the last record's.
    void setTime(std::uint32_t ms);

private:
    std::uint32_t m_timeMs = 0;

    void add(RecordKind kind, std::span<const std::uint8_t> message,
             std::span<const std::uint8_t> payload);
};

// Where each frame ends: the index after its update message (a Tight table
// block draws nothing and ends none) and the tile adds right behind it (they
// store what the update drew). Records after the last update form one more
// frame.
std::vector<std::size_t> frameEnds(const Session& session);

// When each frame arrived: the time of the record that ends it (frameEnds).
std::vector<std::uint32_t> frameTimes(const Session& session);

// The header of a 4-byte message record, read field by field.
MessageHeader messageHeaderOf(std::span<const std::uint8_t> message);

}  // namespace sender
