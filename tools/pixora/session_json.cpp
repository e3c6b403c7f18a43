/*
 * Streams one JSON object to standard output while walking the session's records in order.
 * writeSessionJson goes frame by frame, and writeRecord picks a writer by record kind, which reads
 * its fields straight from the message or payload bytes. The decoder options are state shared
 * along the walk: a set-option record replaces them, and later updates are read by their encoding,
 * so records before the range still have to be looked at. Tile and copy payloads too short for
 * their counts are listed as far as they go and marked malformed.
 */
#include "session_json.h"

#include <cstdio>
#include <span>
#include <vector>

#include "json_writer.h"
#include "sender/session.h"
#include "session_statistics.h"
#include "utils/little_endian.h"

namespace tool {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A printable ASCII code becomes that one character, so 0x54 gives "T"; other values go through
// encodingText. The range is tested before the cast, as narrowing to char would drop the upper
// bits of a large value.
std::string encodingLetter(std::int32_t encoding) {
    return encoding >= 0x20 && encoding < 0x7F ? std::string(1, char(encoding)) : sender::encodingText(encoding);
}

// The 64-bit parameters take both the signed fields of a RectHeader and the unsigned sums of
// writeTileRecords without changing their sign.
void writeRect(JsonWriter& json, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    json.beginArray().value(left).value(top).value(right).value(bottom).endArray();
}

// The RectHeader at offset: left, top, right, bottom, signed 16-bit each.
void writeRectHeader(JsonWriter& json, Bytes bytes, std::size_t at) {
    // The signed cast brings back negative edges: the bytes FF FF load as 65535 and are written as
    // -1. The caller must make sure that 8 bytes follow at.
    const auto field = [&](std::size_t i) { return std::int16_t(ns17::load16(&bytes[at + 2 * i])); };
    writeRect(json, field(0), field(1), field(2), field(3));
}

void writeOptions(JsonWriter& json, const DecoderOptions& o) {
    json.beginObject();
    json.key("flags").value(unsigned(o.flags));
    json.key("encoding").value(encodingLetter(o.encoding));
    json.key("viewDepth").value(int(o.viewBpp));
    json.key("hostDepth").value(int(o.hostBpp));
    json.key("screen");
    writeRect(json, o.screenRect.left, o.screenRect.top, o.screenRect.right, o.screenRect.bottom);
    json.key("serverRatio").beginArray().value(int(o.serverRatio.numerator)).value(int(o.serverRatio.denominator)).endArray();
    json.key("tileSlots").value(int(o.cacheCount));
    json.key("desktopRotation").value(int(o.deskRotate));
    json.key("jpegQuality").beginArray().value(int(o.jpegQualityA)).value(int(o.jpegQualityB)).endArray();
    json.endObject();
}

const char* controlName(std::uint8_t type) {
    switch (type) {
    case MSG_PALETTE: return "palette";
    case MSG_CLIP: return "clip";
    case MSG_SYNC: return "sync";
    case MSG_ENABLE3D: return "3d";
    case MSG_ROTATE: return "rotate";
    // Such a message is still written, and the record's type field keeps its number.
    default: return "unknown";
    }
}

std::string tileSubType(std::uint8_t param) {
    if (param == CACHE_HIT) return "hit";
    if (param == CACHE_ADD) return "add";
    return "dump";  // the screen decoder dumps the cache for every other sub-type
}

// What a payload holds beyond its end, when its count asks for more.
void writeShortBy(JsonWriter& json, std::size_t need, std::size_t have) {
    // Writes nothing when the payload is long enough, so the key's presence alone marks a bad
    // record; bytes beyond the need are not reported. The caller must have closed its arrays,
    // since this adds a key to the enclosing object.
    if (need > have) json.key("malformed").value("the payload holds " + std::to_string(have) + " of the " +
                                                 std::to_string(need) + " bytes its count needs");
}

void writeTileRecords(JsonWriter& json, const MessageHeader& h, Bytes payload) {
    json.key("subType").value(tileSubType(h.param));
    json.key("tiles").beginArray();
    // Only whole 12-byte records are read: with a count of 3 and 30 payload bytes, the third would
    // need 36, so two are listed and writeShortBy reports 30 of 36.
    for (std::size_t i = 0; i < h.count && 12 * (i + 1) <= payload.size(); ++i) {
        const std::uint8_t* r = &payload[12 * i];
        json.beginObject();
        json.key("slot").value(unsigned(ns17::load32(r)));
        json.key("area");
        // The record gives a position and a size, while writeRect takes edges. The sums are made
        // in unsigned, so 65535 + 10 is written as 65545 and does not wrap at 16 bits.
        const unsigned x = ns17::load16(r + 4), y = ns17::load16(r + 6);
        writeRect(json, x, y, x + ns17::load16(r + 8), y + ns17::load16(r + 10));
        json.endObject();
    }
    json.endArray();
    writeShortBy(json, 12 * std::size_t(h.count), payload.size());
}

void writeCopyRect(JsonWriter& json, const MessageHeader& h, Bytes payload) {
    // The two offsets come before the rectangles, so below 4 bytes there is nothing to list: dx,
    // dy and rectangles are left out and only the shortfall is written.
    if (payload.size() < 4) {
        writeShortBy(json, 4 + 8 * std::size_t(h.count), payload.size());
        return;
    }
    json.key("dx").value(int(std::int16_t(ns17::load16(&payload[0]))));
    json.key("dy").value(int(std::int16_t(ns17::load16(&payload[2]))));
    json.key("rectangles").beginArray();
    // Rectangle i starts at 4 + 8 * i. A count of 2 needs 20 bytes; with 15, the first, which ends
    // at 12, is still listed.
    for (std::size_t i = 0; i < h.count && 4 + 8 * (i + 1) <= payload.size(); ++i) writeRectHeader(json, payload, 4 + 8 * i);
    json.endArray();
    writeShortBy(json, 4 + 8 * std::size_t(h.count), payload.size());
}

// 'T' rectangles: a RectHeader, the image's 32-bit length, the image.
void writeTightRects(JsonWriter& json, const MessageHeader& h, Bytes payload) {
    json.key("rectangles").beginArray();
    std::size_t at = 0, listed = 0;
    // An entry is 12 fixed bytes, 8 for the rectangle and 4 for the length, followed by its image,
    // so the next entry is found only through this one's length.
    for (; listed < h.count && at + 12 <= payload.size(); ++listed) {
        const std::size_t image = ns17::load32(&payload[at + 8]);
        json.beginObject().key("rect");
        writeRectHeader(json, payload, at);
        json.key("imageBytes").value(std::uint64_t(image)).endObject();
        // The loop test has made sure that at + 12 is within the payload, so the subtraction
        // cannot wrap, whereas adding a huge length to at could where size_t has 32 bits.
        if (image > payload.size() - at - 12) {
            ++listed;
            break;
        }
        at += 12 + image;
    }
    json.endArray();
    if (listed < h.count || at > payload.size()) json.key("malformed").value("the payload ends inside its rectangles");
}

void writeUpdate(JsonWriter& json, const MessageHeader& h, Bytes payload, const DecoderOptions& options) {
    switch (options.encoding) {
    // For 'X', param and count join into one number with param as the low byte: param 0x34 and
    // count 0x12 give 0x1234.
    case 'X': json.key("plainFrameBytes").value(unsigned(h.param) | unsigned(h.count) << 8); break;
    case 'T':
        // The low bit of param decides what count means: table bytes when set, rectangles when
        // clear. Only in the second case is the payload walked.
        if ((h.param & 1) != 0) {
            json.key("tableBytes").value(unsigned(h.count));
        } else {
            json.key("rectangleCount").value(unsigned(h.count));
            writeTightRects(json, h, payload);
        }
        break;
    default:
        // 'R' chunks give their rows only once decompressed, 'Z' rectangles
        // travel inside the deflate stream: their count alone is plain.
        json.key("rectangleCount").value(unsigned(h.count));
        json.key("rectangles").null();
        break;
    }
}

void writeControl(JsonWriter& json, const MessageHeader& h, Bytes message) {
    json.key("control").value(controlName(h.type));
    if (h.type == MSG_PALETTE) json.key("paletteEntries").value(unsigned(h.count));
    if (h.type == MSG_CLIP) {
        json.key("rectangles").beginArray();
        // The rectangles start at byte 4 of the message, and its length, not the header's count,
        // says how many there are. A remainder of fewer than 8 bytes is passed over.
        for (std::size_t at = 4; at + 8 <= message.size(); at += 8) writeRectHeader(json, message, at);
        json.endArray();
    }
    if (h.type == MSG_ROTATE) json.key("rotation").value(unsigned(h.param));
}

// options is read and replaced here: a set-option record leaves its own options for the updates
// after it, so records must be passed in session order.
void writeRecord(JsonWriter& json, const SessionInput& input, std::size_t index, std::size_t frame,
                 DecoderOptions& options) {
    const sender::SessionRecord& r = input.session.records[index];
    json.beginObject();
    json.key("index").value(std::uint64_t(index));
    json.key("frame").value(std::uint64_t(frame));
    json.key("kind").value(sender::recordKindName(r.kind));
    json.key("timeMs").value(unsigned(r.timeMs));
    // Offsets are looked up by record index, so the layout must have an entry for each record of
    // the session.
    json.key("offset").value(std::uint64_t(input.layout.recordOffsets[index]));
    json.key("messageBytes").value(std::uint64_t(r.message.size()));
    json.key("payloadBytes").value(std::uint64_t(r.payloadSize));
    const Bytes payload = input.session.payloadOf(r);
    if (r.kind == sender::RecordKind::SetOption) {
        // The message must hold at least OPTIONS_BYTES bytes, a precondition of first.
        options = sender::optionsFromBytes(Bytes(r.message).first<sender::OPTIONS_BYTES>());
        json.key("options");
        writeOptions(json, options);
    } else if (!sender::isStateRecord(r.kind)) {
        // Set-option and state records do not get here, so type, param and count are absent from
        // their objects.
        const MessageHeader h = sender::messageHeaderOf(r.message);
        json.key("type").value(unsigned(h.type)).key("param").value(unsigned(h.param)).key("count").value(unsigned(h.count));
        switch (r.kind) {
        case sender::RecordKind::Control: writeControl(json, h, r.message); break;
        case sender::RecordKind::TileCache: writeTileRecords(json, h, payload); break;
        case sender::RecordKind::CopyRect: writeCopyRect(json, h, payload); break;
        case sender::RecordKind::Update: writeUpdate(json, h, payload, options); break;
        default: break;
        }
    }
    json.endObject();
}

}  // namespace

void writeSessionJson(const std::string& file, const SessionInput& input, const FrameRange& range) {
    const sender::Session& session = input.session;
    // ends[f - 1] is one past the last record of frame f, counted from 1: with ends {3, 5}, frame
    // 1 is records 0 to 2 and frame 2 is records 3 and 4.
    const std::vector<std::size_t> ends = sender::frameEnds(session);
    const std::vector<std::uint32_t> times = sender::frameTimes(session);
    const SessionStatistics s = statisticsOf(session);
    JsonWriter json(stdout);
    json.beginObject();
    json.key("file").value(file);
    json.key("version").value(unsigned(input.layout.version));
    json.key("truncation");
    if (input.layout.truncation.empty()) {
        json.null();
    } else {
        json.value(input.layout.truncation);
    }
    json.key("options");
    writeOptions(json, session.options);

    // The options in force at each record: the header's, then each set-option's.
    DecoderOptions options = session.options;
    json.key("records").beginArray();
    std::size_t record = 0;
    // Starts at frame 1 even when the range starts later, for the sake of the options. Any records
    // after the last frame's end are not listed, though the totals count them.
    for (std::size_t frame = 1; frame <= ends.size() && frame <= range.last; ++frame) {
        for (; record < ends[frame - 1]; ++record) {
            if (frame >= range.first) {
                writeRecord(json, input, record, frame, options);
            } else if (session.records[record].kind == sender::RecordKind::SetOption) {
                // A record before the range is not written, but its options still apply: a change
                // to 'T' in frame 1 decides how the updates of frame 2 are listed.
                options = sender::optionsFromBytes(Bytes(session.records[record].message).first<sender::OPTIONS_BYTES>());
            }
        }
    }
    json.endArray();

    json.key("frames").beginArray();
    for (std::size_t frame = range.first; frame <= range.last && frame <= ends.size(); ++frame) {
        const std::size_t begin = frame == 1 ? 0 : ends[frame - 2];
        std::size_t payloadBytes = 0;
        for (std::size_t i = begin; i < ends[frame - 1]; ++i) payloadBytes += session.records[i].payloadSize;
        json.beginObject();
        json.key("frame").value(std::uint64_t(frame));
        json.key("timeMs").value(unsigned(times[frame - 1]));
        // The pair includes both ends, hence the - 1: frame 2 of ends {3, 5} gives [3, 4]. This
        // relies on a frame holding at least one record.
        json.key("records").beginArray().value(std::uint64_t(begin)).value(std::uint64_t(ends[frame - 1] - 1)).endArray();
        json.key("payloadBytes").value(std::uint64_t(payloadBytes));
        json.endObject();
    }
    json.endArray();

    json.key("totals").beginObject();
    json.key("records").value(std::uint64_t(session.records.size()));
    json.key("frames").value(std::uint64_t(ends.size()));
    // The time of the last frame, not of the last record; 0 when there are no frames.
    json.key("durationMs").value(unsigned(times.empty() ? 0 : times.back()));
    json.key("updates").value(std::uint64_t(s.updates));
    json.key("copyRectangles").value(std::uint64_t(s.copies));
    json.key("controls").value(std::uint64_t(s.controls));
    json.key("setOptions").value(std::uint64_t(s.setOptions));
    json.key("tileHits").value(std::uint64_t(s.tileHits));
    json.key("tileAdds").value(std::uint64_t(s.tileAdds));
    json.key("payloadBytes").value(std::uint64_t(s.payloadBytes));
    json.key("fileBytes").value(std::uint64_t(s.fileBytes));
    json.endObject();
    json.endObject();
    json.finish();
}

}  // namespace tool
