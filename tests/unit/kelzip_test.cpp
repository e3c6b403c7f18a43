#include "kelzip/kelzip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "noise_bytes.h"
#include "sender/deflate_chunker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RawInflater {
public:
    RawInflater() { EXPECT_EQ(inflateInit2(&m_stream, -15), Z_OK); }
    ~RawInflater() { inflateEnd(&m_stream); }
    z_streamp record() { return &m_stream; }

    // Inflates all of `compressed` with sync flush; the result code and the output.
    int inflateAll(const Bytes& compressed, Bytes& out, std::size_t outSize = 1 << 20) {
        out.assign(outSize, 0);
        m_stream.next_in = const_cast<Bytef*>(compressed.data());
        m_stream.avail_in = uInt(compressed.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = uInt(out.size());
        const int result = inflate(&m_stream, Z_SYNC_FLUSH);
        out.resize(out.size() - m_stream.avail_out);
        return result;
    }

private:
    z_stream m_stream{};
};

// Three messages of one deflate stream of noise, which deflates only where it
// repeats earlier bytes: the second and third refer back.
struct Session {
    Bytes plain[3];
    Bytes compressed[3];
    Session() {
        sender::DeflateChunker chunker;
        const Bytes base = pxtest::noiseBytes(1, 20000);
        plain[0] = base;
        plain[1] = Bytes(base.begin() + 5000, base.begin() + 15000);
        plain[2] = pxtest::noiseBytes(2, 3000);
        plain[2].insert(plain[2].end(), base.begin(), base.begin() + 4000);
        for (int i = 0; i < 3; ++i) compressed[i] = chunker.deflateMessage(plain[i]);
    }
};

TEST(InflateState, SavedBetweenMessagesContinuesInAFreshInflaterExactly) {
    Session session;
    Bytes out;
    RawInflater original;
    ASSERT_EQ(original.inflateAll(session.compressed[0], out), Z_OK);
    ASSERT_EQ(out, session.plain[0]);

    const std::int32_t size = inflateStreamSize(original.record());
    Bytes state(std::size_t(size) + 16, 0xA5);
    ASSERT_EQ(inflateStreamSave(state.data(), original.record()), size);
    EXPECT_EQ(Bytes(state.end() - 16, state.end()), Bytes(16, 0xA5)) << "wrote past the state";

    RawInflater restored;
    ASSERT_EQ(inflateStreamLoad(state.data(), restored.record()), size);
    for (int i = 1; i < 3; ++i) {
        Bytes fromOriginal, fromRestored;
        ASSERT_EQ(original.inflateAll(session.compressed[i], fromOriginal), Z_OK);
        ASSERT_EQ(restored.inflateAll(session.compressed[i], fromRestored), Z_OK) << "message " << i;
        EXPECT_EQ(fromRestored, session.plain[i]);
        EXPECT_EQ(fromRestored, fromOriginal);
    }

    RawInflater withoutHistory;
    EXPECT_EQ(withoutHistory.inflateAll(session.compressed[1], out), Z_DATA_ERROR);
}

TEST(InflateState, FreshAndJustLoadedInflatersSaveTheirWindow) {
    Session session;
    RawInflater fresh;
    Bytes empty(std::size_t(inflateStreamSize(fresh.record())));
    ASSERT_GT(inflateStreamSave(empty.data(), fresh.record()), 0);

    // A loaded state saved again before any inflate is the same state.
    RawInflater first;
    Bytes out;
    ASSERT_EQ(first.inflateAll(session.compressed[0], out), Z_OK);
    Bytes state(empty.size()), again(empty.size());
    ASSERT_GT(inflateStreamSave(state.data(), first.record()), 0);
    RawInflater second;
    ASSERT_GT(inflateStreamLoad(state.data(), second.record()), 0);
    ASSERT_GT(inflateStreamSave(again.data(), second.record()), 0);
    EXPECT_EQ(again, state);

    // The empty state gives an inflater that starts a stream afresh.
    ASSERT_GT(inflateStreamLoad(empty.data(), second.record()), 0);
    EXPECT_EQ(second.inflateAll(session.compressed[1], out), Z_DATA_ERROR);
}

TEST(InflateState, SaveIsRefusedMidBlockOrWithPendingInputAndWritesNothing) {
    Session session;
    const Bytes& message = session.compressed[0];
    RawInflater midBlock;
    Bytes state(std::size_t(inflateStreamSize(midBlock.record())), 0x5A);
    Bytes half(message.begin(), message.begin() + std::ptrdiff_t(message.size() / 2)), out;
    ASSERT_EQ(midBlock.inflateAll(half, out), Z_OK);
    EXPECT_EQ(inflateStreamSave(state.data(), midBlock.record()), KZ_STATE_REFUSED);

    RawInflater pending;
    ASSERT_EQ(pending.inflateAll(message, out, 100), Z_OK);
    ASSERT_GT(pending.record()->avail_in, 0u);
    EXPECT_EQ(inflateStreamSave(state.data(), pending.record()), KZ_STATE_REFUSED);

    EXPECT_EQ(inflateStreamSave(state.data(), nullptr), KZ_STATE_REFUSED);
    EXPECT_EQ(state, Bytes(state.size(), 0x5A));
}

TEST(InflateState, LoadOfBytesThatAreNoSavedStateChangesNothing) {
    Session session;
    RawInflater source;
    Bytes out;
    ASSERT_EQ(source.inflateAll(session.compressed[0], out), Z_OK);
    Bytes good(std::size_t(inflateStreamSize(source.record())));
    ASSERT_GT(inflateStreamSave(good.data(), source.record()), 0);

    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    const Damage damages[] = {
        {"magic", 0, 'X'},
        {"version", 4, 2},
        {"window length above 32768", 10, 0x81},
        {"window byte", 16 + 100, 0},
        {"checksum", 12, 0},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        Bytes bad = good;
        bad[damage.offset] = bad[damage.offset] == damage.value ? damage.value ^ 1 : damage.value;
        RawInflater target;
        ASSERT_EQ(target.inflateAll(session.compressed[0], out), Z_OK);
        EXPECT_EQ(inflateStreamLoad(bad.data(), target.record()), KZ_NOT_A_STATE);
        // Still the stream it was: the next message decodes.
        ASSERT_EQ(target.inflateAll(session.compressed[1], out), Z_OK);
        EXPECT_EQ(out, session.plain[1]);
    }
    EXPECT_EQ(inflateStreamLoad(good.data(), nullptr), KZ_STATE_REFUSED);
}

TEST(TileDecoder, OwnsATileBufferPerObject) {
    jppdec* a = jppdec_create(0, 1);
    jppdec* b = jppdec_create(0, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::uint8_t* tileA = jppdec_get_tilebuf(a);
    ASSERT_NE(tileA, nullptr);
    EXPECT_EQ(jppdec_get_tilebuf(a, 0, 1), tileA);
    std::memset(tileA, 0xEE, jppdec::TILE_BYTES);
    EXPECT_EQ(jppdec_get_tilebuf(b, 3, 1), jppdec_get_tilebuf(b) + 3 * jppdec::TILE_BYTES);
    std::memset(jppdec_get_tilebuf(b, 0, 4), 0x11, 4 * jppdec::TILE_BYTES);
    EXPECT_EQ(tileA[jppdec::TILE_BYTES - 1], 0xEE);

    EXPECT_EQ(jppdec_get_tilebuf(a, 1, 1), nullptr);
    EXPECT_EQ(jppdec_get_tilebuf(b, 2, 3), nullptr);
    EXPECT_EQ(jppdec_get_tilebuf(b, -1, 1), nullptr);
    EXPECT_EQ(jppdec_get_tilebuf(nullptr), nullptr);
    jppdec_destroy(a);
    jppdec_destroy(b);

    EXPECT_EQ(jppdec_create(1, 1), nullptr);
    EXPECT_EQ(jppdec_create(0, 0), nullptr);
    EXPECT_EQ(jppdec_create(0, jppdec::MAX_TILES + 1), nullptr);
}

TEST(TileDecoder, QualityIsTrueForOneToHundredAndKeptEitherWay) {
    struct Case {
        int a, b;
        std::uint8_t result;
    };
    const Case cases[] = {{1, 1, 1}, {100, 100, 1}, {75, 30, 1}, {0, 50, 0},
                          {50, 101, 0}, {-1, -1, 0}, {101, 0, 0}};
    jppdec* decoder = jppdec_create(0, 1);
    ASSERT_NE(decoder, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(jppdec_set_quality(decoder, c.a, c.b), c.result);
        EXPECT_EQ(decoder->qualityA(), c.a);
        EXPECT_EQ(decoder->qualityB(), c.b);
    }
    jppdec_destroy(decoder);
    EXPECT_EQ(jppdec_set_quality(nullptr, 50, 50), 0);
}

}  // namespace
