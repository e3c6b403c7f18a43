// The screen decoder of a fuzz target, kept across inputs. Creating one per
// input costs more than most inputs take to decode, so each input sets its
// options on the one kept when they differ from the last input's (SetOption
// rebuilds what changed and clears the canvas; the rectangle decoder is made
// anew, the tile cache when its size changes) and then brings it to a known
// state: a sync message (a fresh
// inflate state, zeroed tiles, no cursors), no clip, no stretch and no origin.
// Options that the kept decoder refuses get a new one.
#pragma once

#include <cstdint>
#include <memory>

#include "body_stream.h"
#include "fuzz_input.h"
#include "pixora/PixoraMobile.h"

namespace pxfuzz {

// The first 8 bytes of an input, as indexes into small tables:
//   0: view depth   1, 4, 8, 15, 16, 24, 32
//   1: host depth   32, 16, 8, 24
//   2-3, 4-5: width and height: 1 + code % 256; 0xFFFF is 32767, and the
//      other side then at most 4, so that a canvas reaches the 16-bit limit
//      in one dimension only
//   6: server ratio 1/1, 1/2, 2/3, 2/1
//   7: bits 0-1 desktop rotation, bits 2-3 tile cache of 0, 1, 8 or 32 slots
struct ScreenChoice {
    char encoding = 'X';
    std::int32_t viewBpp = 32;
    std::int32_t hostBpp = 32;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t ratioNumerator = 1;
    std::int32_t ratioDenominator = 1;
    std::int32_t rotation = 0;
    std::int32_t cacheSlots = 0;
};

inline constexpr std::size_t kScreenBytes = 8;

ScreenChoice readScreenChoice(FuzzInput& in, char encoding);

// The bytes that readScreenChoice turns into these values (for seeds); the
// values must be ones of the tables.
void writeScreenChoice(const ScreenChoice& choice, InputWriter& out);

DecoderOptions screenOptions(const ScreenChoice& choice, IPayloadStream* stream);

struct Screen {
    IDecoder* decoder = nullptr;
    BodyStream stream;
    HWND window = nullptr;
    CanvasInfo canvas{};  // the surface as the last canvas callback described it
    DecoderOptions options{};  // of the last SetOption
    bool settled = false;      // it succeeded, and no input changed what it set since
};

class ScreenKeeper {
public:
    explicit ScreenKeeper(bool withWindow) : m_withWindow(withWindow) {}
    ~ScreenKeeper();
    ScreenKeeper(const ScreenKeeper&) = delete;
    ScreenKeeper& operator=(const ScreenKeeper&) = delete;

    // The screen decoder set to these options in its known state, or null
    // when the options are refused.
    Screen* acquire(const ScreenChoice& choice);

    // Plays each message left in the input, play(screen, kind, record, body),
    // on the screen acquired for choice, and lets the last body go; the
    // screen, or null (and nothing played) when the options are refused.
    template <class Play>
    Screen* playMessages(const ScreenChoice& choice, FuzzInput& in, Play&& play) {
        Screen* screen = acquire(choice);
        if (screen == nullptr) return nullptr;
        while (!in.empty()) {
            const std::uint8_t kind = in.u8();
            const Record record = readRecord(in);
            const Body body = readBody(in);
            play(*screen, kind, record, body);
        }
        screen->stream.clear();
        return screen;
    }

    // SetOption on the kept screen, keeping its canvas record up to date.
    static std::int32_t setOption(Screen& screen, const DecoderOptions& options);

private:
    void release();

    bool m_withWindow;
    std::unique_ptr<Screen> m_screen;
};

// Sends a control record made of the header and the body's bytes, padded with
// zeros to what its type and count need (at least 28 bytes, what the library
// keeps of an unknown one). Raised codes are outcomes and are swallowed.
std::int32_t sendControl(IDecoder& decoder, const Record& record, const Body& body);

// Runs a decoding operation and swallows the codes the library raises.
template <class Operation>
void tolerateRaised(Operation&& operation) {
    try {
        operation();
    } catch (const StructuredException&) {
    }
}

// Takes the tile-cache, cursor and inflate states and gives them back.
void snapshotRoundTrip(IDecoder& decoder);

// Tile-cache dumps write files named by the time into the current directory;
// they are removed after every input.
void removeDumpFiles();

}  // namespace pxfuzz
