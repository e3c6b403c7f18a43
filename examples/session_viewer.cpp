// A small viewer: plays a session file that `pixora record` wrote through the
// installed library into a window, as a viewer plays what its connection
// receives, and writes the window as a PNG picture.
//
//   session_viewer SESSION.pxsn OUT.png
//
// What it shows of the library (docs/viewer-guide.md has the whole story):
// creating a screen decoder from an options record, handing each message to
// the Decode overload of its kind with its body in the payload stream,
// invalidating the whole canvas before a plain frame ('X' frames change no
// dirty region), and painting in the window's paint cycle.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

#include "byte_stream.h"
#include "pixora/PixoraMobile.h"
#include "pixora/platform/posix/host.h"
#include "session_reader.h"

namespace {

// A control record of a type the library does not know is refused after its
// first 28 bytes were written to a file: never hand it fewer.
constexpr std::size_t CONTROL_RECORD_MIN = 28;

// The window, 32-bit blue, green, red, unused per pixel, as an RGB picture.
bool writePng(const char* path, const pxhost::WindowPixels& window) {
    std::vector<std::uint8_t> rgb(std::size_t(window.width) * std::size_t(window.height) * 3);
    for (int y = 0; y < window.height; ++y) {
        const BYTE* in = window.bits + std::ptrdiff_t(y) * window.stride;
        std::uint8_t* out = rgb.data() + std::size_t(y) * std::size_t(window.width) * 3;
        for (int x = 0; x < window.width; ++x) {
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(window.width);
    image.height = png_uint_32(window.height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path, 0, rgb.data(), png_int_32(window.width * 3), nullptr) != 0;
    png_image_free(&image);
    return written;
}

// The canvas's size: the remote screen scaled by the server-side stretch,
// rounded as the library rounds it.
SIZE canvasSize(const DecoderOptions& options) {
    const float ratio = float(options.serverRatio.numerator) / float(options.serverRatio.denominator);
    return {LONG(float(options.screenRect.right - options.screenRect.left) * ratio + 0.5f),
            LONG(float(options.screenRect.bottom - options.screenRect.top) * ratio + 0.5f)};
}

class Player {
public:
    Player(const SessionFile& session, HWND window) {
        DecoderOptions options = session.options;
        options.stream.pointer = &m_stream;  // Pixora_Create always takes the stream
        m_encoding = options.encoding;
        m_decoder = Pixora_Create(&options, window);
        if (m_decoder == nullptr) throw std::runtime_error("Pixora_Create refused the session's options");
        // The window's paint cycle: the library paints the invalid area itself.
        pxhost::setPaintHandler(window, [this](HWND) { m_decoder->Paint(); });
    }
    ~Player() { Pixora_Delete(m_decoder); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void play(const SessionRecord& record) {
        m_stream.expose(record.payload);
        MessageHeader header{};
        std::memcpy(&header, record.message.data(), std::min(record.message.size(), sizeof header));
        switch (record.kind) {
        case RECORD_CONTROL: {
            std::vector<std::uint8_t> control(std::max(record.message.size(), CONTROL_RECORD_MIN));
            std::copy(record.message.begin(), record.message.end(), control.begin());
            m_decoder->Decode(reinterpret_cast<const ControlMessage*>(control.data()));
            break;
        }
        case RECORD_TILE_CACHE: {
            const TileCacheMessage message{header};
            m_decoder->Decode(&message);
            break;
        }
        case RECORD_COPY_RECT: {
            const CopyRectMessage message{header};
            m_decoder->Decode(&message);
            break;
        }
        case RECORD_UPDATE: {
            const UpdateMessage message{header};
            if (m_encoding == 'X') {
                // A plain frame goes straight into the canvas's memory and marks
                // nothing dirty: the viewer invalidates what it covers, the whole
                // canvas, and the update's own flush hands that to the window.
                const BITMAPINFOHEADER canvas = m_decoder->GetCanvasInformation().header;
                const RECT whole{0, 0, canvas.biWidth, canvas.biHeight < 0 ? -canvas.biHeight : canvas.biHeight};
                m_decoder->Invalidate(&whole);
            }
            m_decoder->Decode(&message);
            break;
        }
        case RECORD_SET_OPTION: {
            DecoderOptions options{};
            std::memcpy(&options, record.message.data(), std::min(record.message.size(), sizeof options));
            options.stream.pointer = &m_stream;
            if ((options.flags & OPT_DECODER) != 0) m_encoding = options.encoding;
            if (m_decoder->SetOption(&options) == 0) throw std::runtime_error("SetOption refused a record");
            break;
        }
        default:
            throw std::runtime_error("a record of unknown kind");
        }
        // Every body is read whole; bytes left over mean viewer and library
        // disagree about the message.
        if (!m_stream.allRead()) throw std::runtime_error("the library left payload bytes unread");
    }

private:
    ByteStream m_stream;
    IDecoder* m_decoder = nullptr;
    std::int32_t m_encoding = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: session_viewer SESSION.pxsn OUT.png\n", stderr);
        return 2;
    }
    const std::uint32_t version = Pixora_GetVersion();
    std::printf("PixoraMobile %u.%u.%u.%u\n", version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                version & 0xFF);
    try {
        const SessionFile session = readSession(argv[1]);
        const SIZE size = canvasSize(session.options);
        HWND window = pxhost::createWindow(int(size.cx), int(size.cy));
        if (window == nullptr) throw std::runtime_error("no window for the session's canvas");
        std::size_t played = 0;
        {
            Player player(session, window);
            for (const SessionRecord& record : session.records) {
                try {
                    player.play(record);
                } catch (const StructuredException& failure) {
                    // What the library raises for a message it cannot decode; a real
                    // viewer would ask the remote host for a state synchronisation.
                    std::fprintf(stderr, "record %zu: decoding raised 0x%08X\n", played, unsigned(failure.code));
                    return 1;
                }
                ++played;
                pxhost::runMessageLoopOnce();  // paints, and runs a due flush timer
            }
            pxhost::runMessageLoopOnce();
            if (!writePng(argv[2], pxhost::windowPixels(window))) throw std::runtime_error("cannot write the PNG");
        }
        pxhost::destroyWindow(window);
        std::printf("%zu records played, window written to %s\n", played, argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "session_viewer: %s\n", e.what());
        return 1;
    }
}
