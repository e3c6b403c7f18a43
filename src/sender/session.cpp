#include "sender/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "utils/little_endian.h"

namespace sender {

namespace {

constexpr std::size_t OPTION_WORDS = OPTIONS_BYTES / 4;
constexpr std::size_t STREAM_WORD = offsetof(DecoderOptions, stream) / 4;
static_assert(OPTIONS_BYTES % 4 == 0 && sizeof(DecoderOptions::stream) == 8);

template <class Header>
std::array<std::uint8_t, 4> headerBytes(const Header& header) {
    return {header.type, header.param, std::uint8_t(header.count), std::uint8_t(header.count >> 8)};
}

}  // namespace

const char* recordKindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::Control: return "control";
    case RecordKind::TileCache: return "tile-cache";
    case RecordKind::CopyRect: return "copy-rectangle";
    case RecordKind::Update: return "update";
    case RecordKind::SetOption: return "set-option";
    case RecordKind::StreamState: return "stream-state";
    case RecordKind::CacheState: return "cache-state";
    case RecordKind::CursorState: return "cursor-state";
    case RecordKind::Canvas: return "canvas";
    }
    return "unknown";
}

std::string encodingText(std::int32_t encoding) {
    char text[16];
    if (encoding >= 0x20 && encoding < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", char(encoding));
    } else {
        std::snprintf(text, sizeof text, "0x%02X", unsigned(encoding));
    }
    return text;
}

std::array<std::uint8_t, OPTIONS_BYTES> optionsBytes(const DecoderOptions& options) {
    // Every field is a 32-bit word, so the record goes word by word.
    std::uint32_t words[OPTION_WORDS];
    std::memcpy(words, &options, sizeof words);
    words[STREAM_WORD] = 0;
    words[STREAM_WORD + 1] = 0;
    std::array<std::uint8_t, OPTIONS_BYTES> bytes{};
    for (std::size_t i = 0; i < OPTION_WORDS; ++i) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = std::uint8_t(words[i] >> (8 * b));
    }
    return bytes;
}

DecoderOptions optionsFromBytes(std::span<const std::uint8_t, OPTIONS_BYTES> bytes) {
    std::uint32_t words[OPTION_WORDS];
    for (std::size_t i = 0; i < OPTION_WORDS; ++i) {
        words[i] = ns17::load32(&bytes[4 * i]);
    }
    words[STREAM_WORD] = 0;
    words[STREAM_WORD + 1] = 0;
    DecoderOptions options;
    std::memcpy(&options, words, sizeof options);
    options.stream.pointer = nullptr;
    return options;
}

std::size_t controlRecordBytes(const MessageHeader& header) {
    switch (header.type) {
    case MSG_PALETTE: return 4 + 4 * std::size_t(header.count);
    case MSG_CLIP: return 4 + 8 * std::max<std::size_t>(header.count, 1);
    case MSG_SYNC:
    case MSG_ENABLE3D:
    case MSG_ROTATE: return 4;
    default: return 0;
    }
}

std::vector<std::size_t> frameEnds(const Session& session) {
    std::vector<std::size_t> ends;
    const std::vector<SessionRecord>& records = session.records;
    const bool tight = session.options.encoding == 'T';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind != RecordKind::Update) continue;
        if (tight && (records[i].message[1] & 1) != 0) continue;  // a table block draws nothing
        while (i + 1 < records.size() && records[i + 1].kind == RecordKind::TileCache &&
               records[i + 1].message[1] == CACHE_ADD) {
            ++i;
        }
        ends.push_back(i + 1);
    }
    if (ends.empty() ? !records.empty() : ends.back() < records.size()) ends.push_back(records.size());
    return ends;
}

std::vector<std::uint32_t> frameTimes(const Session& session) {
    std::vector<std::uint32_t> times;
    for (const std::size_t end : frameEnds(session)) times.push_back(session.records[end - 1].timeMs);
    return times;
}

void Session::setTime(std::uint32_t ms) {
    if (!records.empty() && ms < records.back().timeMs) {
        throw std::invalid_argument("a message time before the one of the message before");
    }
    m_timeMs = ms;
}

MessageHeader messageHeaderOf(std::span<const std::uint8_t> message) {
    if (message.size() < 4) throw std::invalid_argument("message record shorter than its header");
    return {message[0], message[1], ns17::load16(&message[2])};
}

std::string recordFault(RecordKind kind, std::span<const std::uint8_t> message,
                        std::size_t payloadSize) {
    char text[160];
    switch (kind) {
    case RecordKind::TileCache:
    case RecordKind::CopyRect:
    case RecordKind::Update:
        if (message.size() == 4) return {};
        std::snprintf(text, sizeof text, "a message of %zu bytes, not the 4-byte header", message.size());
        return text;
    case RecordKind::StreamState:
    case RecordKind::CacheState:
    case RecordKind::CursorState:
    case RecordKind::Canvas:
        if (message.empty()) return "a state record of no bytes";
        break;
    case RecordKind::SetOption:
        if (message.size() != OPTIONS_BYTES) {
            std::snprintf(text, sizeof text, "%zu bytes of options, not %zu", message.size(), OPTIONS_BYTES);
            return text;
        }
        break;
    case RecordKind::Control: {
        if (message.size() < 4) {
            std::snprintf(text, sizeof text, "%zu bytes, shorter than the 4-byte header", message.size());
            return text;
        }
        const MessageHeader header = messageHeaderOf(message);
        const std::size_t need = controlRecordBytes(header);
        if (need == 0) {
            std::snprintf(text, sizeof text, "unknown control type %u", header.type);
            return text;
        }
        if (need > message.size()) {
            std::snprintf(text, sizeof text, "type %u with count %u needs %zu bytes, the record holds %zu",
                          header.type, header.count, need, message.size());
            return text;
        }
        break;
    }
    default:
        std::snprintf(text, sizeof text, "unknown record kind %u", unsigned(kind));
        return text;
    }
    if (payloadSize == 0) return {};
    std::snprintf(text, sizeof text, "a payload of %zu bytes where none belongs", payloadSize);
    return text;
}

void Session::addControl(std::span<const std::uint8_t> record) {
    const std::string fault = recordFault(RecordKind::Control, record, 0);
    if (!fault.empty()) throw std::invalid_argument(fault);
    add(RecordKind::Control, record, {});
}

void Session::addTileCache(const TileCacheMessage& header, std::span<const std::uint8_t> bytes) {
    add(RecordKind::TileCache, headerBytes(header), bytes);
}

void Session::addCopyRect(const CopyRectMessage& header, std::span<const std::uint8_t> bytes) {
    add(RecordKind::CopyRect, headerBytes(header), bytes);
}

void Session::addUpdate(const UpdateMessage& header, std::span<const std::uint8_t> bytes) {
    add(RecordKind::Update, headerBytes(header), bytes);
}

void Session::addSetOption(const DecoderOptions& record) {
    add(RecordKind::SetOption, optionsBytes(record), {});
}

void Session::addCopyOf(const Session& from, const SessionRecord& record) {
    add(record.kind, record.message, from.payloadOf(record));
}

void Session::addState(RecordKind kind, std::span<const std::uint8_t> bytes) {
    if (!isStateRecord(kind) || bytes.empty()) throw std::invalid_argument("not a state record");
    add(kind, bytes, {});
}

void Session::add(RecordKind kind, std::span<const std::uint8_t> message,
                  std::span<const std::uint8_t> bytes) {
    records.push_back({kind, {message.begin(), message.end()}, payload.size(), bytes.size(), m_timeMs});
    payload.insert(payload.end(), bytes.begin(), bytes.end());
}

}  // namespace sender
