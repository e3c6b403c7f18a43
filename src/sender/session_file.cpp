/*
 * Turns a session into the bytes of a session file and back. Writing encodes the whole session
 * before the file is opened; reading loads the whole file, then decodes it front to back through
 * one cursor. For each record the decoder checks the lengths, then the record's own rules, and
 * only then appends the payload to the buffer that all records share and point into by offset.
 * Faults found on the way leave as SessionFileError, and the disk reader puts the path in front of
 * the decoder's reason.
 */
#include "sender/session_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "sender/formatted.h"
#include "sender/little_endian.h"
#include "utils/little_endian.h"

namespace sender {

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'P', 'X', 'S', 'N'};
constexpr std::size_t HEADER_BYTES = 12 + OPTIONS_BYTES;
constexpr std::uint32_t FIRST_VERSION = 1;
constexpr std::size_t FIRST_RECORD_HEADER_BYTES = 12;

// Version 1 carries no time: its frames come FIXED_FRAME_MS apart.
void timeFixedFrames(Session& session) {
    // frameEnds gives for each frame the index just past its last record, so with ends 3 and 5,
    // records 0 to 2 get time 0 and records 3 and 4 get FIXED_FRAME_MS.
    std::size_t record = 0, frame = 0;
    for (const std::size_t end : frameEnds(session)) {
        for (; record < end; ++record) session.records[record].timeMs = std::uint32_t(frame) * FIXED_FRAME_MS;
        ++frame;
    }
}

[[noreturn]] void refuse(const std::string& text) { throw SessionFileError("session file: " + text); }

// Reads the file front to back; every take is checked against what is left.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t offset() const { return m_offset; }
    std::size_t left() const { return m_bytes.size() - m_offset; }
    bool has(std::size_t need) const { return need <= left(); }

    // The caller must have asked has(n) first: subspan past the end is undefined behaviour.
    // Keeping m_offset within the bytes also keeps left() from wrapping below zero.
    std::span<const std::uint8_t> take(std::size_t n) {
        const std::span<const std::uint8_t> part = m_bytes.subspan(m_offset, n);
        m_offset += n;
        return part;
    }
    std::uint32_t word() {
        return ns17::load32(take(4).data());
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

}  // namespace

std::vector<std::uint8_t> encodeSession(const Session& session) {
    if (session.records.size() > UINT32_MAX) throw SessionFileError("session file: too many records");
    std::vector<std::uint8_t> file(std::begin(SIGNATURE), std::end(SIGNATURE));
    appendLE(file, SESSION_FILE_VERSION, 4);
    appendLE(file, std::uint32_t(session.records.size()), 4);
    const auto options = optionsBytes(session.options);
    file.insert(file.end(), options.begin(), options.end());
    for (const SessionRecord& record : session.records) {
        // Both lengths are stored in 32 bits, so a larger size would be cut off by the casts below
        // and the reader would lose its place.
        if (record.message.size() > UINT32_MAX || record.payloadSize > UINT32_MAX) {
            throw SessionFileError("session file: a record longer than its 32-bit length");
        }
        file.push_back(std::uint8_t(record.kind));
        appendLE(file, 0, 3);
        appendLE(file, std::uint32_t(record.message.size()), 4);
        appendLE(file, std::uint32_t(record.payloadSize), 4);
        appendLE(file, record.timeMs, 4);
        file.insert(file.end(), record.message.begin(), record.message.end());
        const std::span<const std::uint8_t> payload = session.payloadOf(record);
        file.insert(file.end(), payload.begin(), payload.end());
    }
    return file;
}

// Must add up the same parts as encodeSession: a field added there needs its bytes counted here. A
// record with a 4-byte message and 10 payload bytes counts 16 + 4 + 10 = 30.
std::size_t encodedSize(const Session& session) {
    std::size_t size = HEADER_BYTES;
    for (const SessionRecord& record : session.records) {
        size += RECORD_HEADER_BYTES + record.message.size() + record.payloadSize;
    }
    return size;
}

Session decodeSession(std::span<const std::uint8_t> file, SessionFileLayout* layout) {
    Cursor in(file);
    // Taking at most what is left lets a file shorter than 4 bytes fail the signature comparison
    // instead of running past its end.
    const std::span<const std::uint8_t> signature = in.take(std::min<std::size_t>(4, in.left()));
    if (!std::equal(signature.begin(), signature.end(), std::begin(SIGNATURE), std::end(SIGNATURE))) {
        refuse("no \"PXSN\" signature: not a session file");
    }
    if (!in.has(4)) {
        refuse(formatted("the file ends inside its header (%zu of %zu bytes)", file.size(), HEADER_BYTES));
    }
    const std::uint32_t version = in.word();
    if (version != SESSION_FILE_VERSION && version != FIRST_VERSION) {
        refuse(formatted("version %u, this build reads versions %u and %u", version, FIRST_VERSION,
                         SESSION_FILE_VERSION));
    }
    const std::size_t recordHeaderBytes = version == FIRST_VERSION ? FIRST_RECORD_HEADER_BYTES : RECORD_HEADER_BYTES;
    if (layout != nullptr) {
        layout->version = version;
        layout->recordHeaderBytes = recordHeaderBytes;
    }
    if (!in.has(HEADER_BYTES - 8)) {
        refuse(formatted("the file ends inside its header (%zu of %zu bytes)", file.size(), HEADER_BYTES));
    }
    const std::uint32_t count = in.word();

    Session session;
    session.options = optionsFromBytes(in.take(OPTIONS_BYTES).first<OPTIONS_BYTES>());
    // Every record takes at least its header: a count the file cannot hold is
    // refused before anything is reserved for it.
    const std::size_t fits = in.left() / recordHeaderBytes;
    // With 40 bytes left and 16-byte record headers at most 2 records fit, so a count of 3 is
    // refused here. With a layout the loop goes on instead and finds where the file ends.
    if (count > fits && layout == nullptr) {
        refuse(formatted("%u records cannot fit in the %zu bytes after the header", count, in.left()));
    }
    session.records.reserve(std::min<std::size_t>(count, fits));
    // A file cut short: refused, or where the layout is asked for, its whole records kept.
    const auto cutShort = [&](const std::string& reason) {
        // refuse throws, so without a layout nothing after it runs. With one the lambda returns,
        // and its callers must break out of the record loop themselves.
        if (layout == nullptr) refuse(reason);
        layout->truncation = reason;
    };
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t at = in.offset();
        if (!in.has(recordHeaderBytes)) {
            cutShort(formatted("record %u of %u at byte %zu: the file ends inside the record header", index,
                               count, at));
            break;
        }
        const auto kind = RecordKind(in.take(1)[0]);
        in.take(3);
        const std::uint32_t messageLength = in.word();
        const std::uint32_t payloadLength = in.word();
        const std::uint32_t time = version == FIRST_VERSION ? 0 : in.word();
        if (!session.records.empty() && time < session.records.back().timeMs) {
            refuse(formatted("record %u (%s) at byte %zu: its time %u ms is before the record before's (%u ms)",
                             index, recordKindName(kind), at, time, session.records.back().timeMs));
        }
        // Each length is compared with what is left once the part before it is taken, so the two
        // 32-bit lengths are never added and no sum can overflow.
        if (messageLength > in.left()) {
            cutShort(formatted("record %u (%s) at byte %zu: a message of %u bytes runs past the end of the file "
                               "(%zu bytes left)",
                               index, recordKindName(kind), at, messageLength, in.left()));
            break;
        }
        const std::span<const std::uint8_t> message = in.take(messageLength);
        if (payloadLength > in.left()) {
            cutShort(formatted("record %u (%s) at byte %zu: a payload of %u bytes runs past the end of the file "
                               "(%zu bytes left)",
                               index, recordKindName(kind), at, payloadLength, in.left()));
            break;
        }
        // The kind was cast from a raw byte, so this is where the record's content is judged,
        // before its payload is copied. A fault here is refused even when a layout was given.
        const std::string fault = recordFault(kind, message, payloadLength);
        if (!fault.empty()) {
            refuse(formatted("record %u (%s) at byte %zu: %s", index, recordKindName(kind), at,
                             fault.c_str()));
        }
        const std::span<const std::uint8_t> payload = in.take(payloadLength);
        // The payload's offset is the shared buffer's size before the insert below, so the order
        // of the two matters: after a 10-byte first payload the second record's offset is 10.
        session.records.push_back({kind, {message.begin(), message.end()}, session.payload.size(),
                                   payload.size(), time});
        session.payload.insert(session.payload.end(), payload.begin(), payload.end());
        if (layout != nullptr) layout->recordOffsets.push_back(at);
    }
    // After a truncation the bytes left belong to the incomplete record and are expected;
    // otherwise they are refused.
    if (in.left() != 0 && (layout == nullptr || layout->truncation.empty())) {
        refuse(formatted("%zu bytes after the last of %u records", in.left(), count));
    }
    if (version == FIRST_VERSION) timeFixedFrames(session);
    return session;
}

namespace {

std::string systemReason() { return std::strerror(errno); }

}  // namespace

void writeSessionFile(const std::filesystem::path& path, const Session& session) {
    // Encoding comes before opening: "wb" empties an existing file, which a session that cannot be
    // encoded must not cause.
    const std::vector<std::uint8_t> bytes = encodeSession(session);
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    if (out == nullptr) throw SessionFileError("session file: cannot write " + path.string() + ": " + systemReason());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Kept before fclose, which can overwrite errno.
    const std::string reason = systemReason();
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // buffered bytes, so a full disk may show up only here.
    if (std::fclose(out) != 0 || !written) {
        throw SessionFileError("session file: cannot write " + path.string() + ": " +
                               (written ? systemReason() : reason));
    }
}

Session readSessionFile(const std::filesystem::path& path, SessionFileLayout* layout) {
    std::FILE* in = std::fopen(path.string().c_str(), "rb");
    if (in == nullptr) throw SessionFileError(path.string() + ": cannot open: " + systemReason());
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + got);
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    const bool failed = std::ferror(in) != 0;
    const std::string reason = systemReason();
    std::fclose(in);
    if (failed) throw SessionFileError(path.string() + ": cannot read: " + reason);
    try {
        return decodeSession(bytes, layout);
    } catch (const SessionFileError& e) {
        throw SessionFileError(path.string() + ": " + e.what());
    }
}

}  // namespace sender
