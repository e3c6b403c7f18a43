#include "sender/rectangle_encoder.h"

#include <stdexcept>

#include "sender/flz2_message.h"
#include "sender/palette8.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"
#include "sender/zip_message.h"

namespace sender {

namespace {

class Flz2Encoder final : public RectangleEncoder {
public:
    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        Flz2MessageBuilder builder;
        for (const RectHeader& rect : rects) {
            builder.addRectangle(rect, frame.bytesPerPixel(), frame.rows(rect), Flz2Chunking::Smaller);
        }
        const Flz2Message message = builder.message();
        session.addUpdate(message.header, message.payload);
    }
};

class ZipEncoder final : public RectangleEncoder {
public:
    explicit ZipEncoder(int bytesPerPixel) : m_builder(bytesPerPixel) {}

    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        std::vector<ZipRect> zipRects;
        for (const RectHeader& rect : rects) zipRects.push_back({rect, frame.rows(rect)});
        // One message a call: every run then ends with its message.
        const ZipMessage message = m_builder.build({zipRects}).front();
        session.addUpdate(message.header, message.payload);
    }

private:
    ZipMessageBuilder m_builder;  // one deflate stream for the whole session
};

class TightRectEncoder final : public RectangleEncoder {
public:
    explicit TightRectEncoder(int quality) : m_encoder(quality) {}

    void start(Session& session) override {
        const TightMessage tables = makeTightTableBlock(m_encoder.Tables());
        session.addUpdate(tables.header, tables.payload);
    }

    void update(Session& session, const DemoCanvas& frame, const std::vector<RectHeader>& rects) override {
        std::vector<TightRect> tightRects;
        for (const RectHeader& rect : rects) {
            const int width = rect.right - rect.left;
            const std::vector<std::uint8_t> rows = frame.rows(rect);
            std::vector<std::uint8_t> jpeg = m_encoder.Image(rows.data(), width, rect.bottom - rect.top,
                                                             width * frame.bytesPerPixel(), frame.bytesPerPixel());
            if (jpeg.empty()) throw std::runtime_error("the Tight encoder failed on a rectangle");
            tightRects.push_back({rect, std::move(jpeg)});
        }
        const TightMessage message = makeTightRectangles(tightRects);
        session.addUpdate(message.header, message.payload);
    }

private:
    TightEncoder m_encoder;
};

}  // namespace

std::unique_ptr<RectangleEncoder> rectangleEncoder(char encoding, int bytesPerPixel, int tightQuality) {
    switch (encoding) {
    case 'R': return std::make_unique<Flz2Encoder>();
    case 'Z': return std::make_unique<ZipEncoder>(bytesPerPixel);
    case 'T': return std::make_unique<TightRectEncoder>(tightQuality);
    default: return nullptr;
    }
}

bool encodingTakesDepth(char encoding, int bitDepth) {
    switch (encoding) {
    case 'X':
    case 'R': return bitDepth == 8 || bitDepth == 16 || bitDepth == 24 || bitDepth == 32;
    case 'Z': return bitDepth == 8 || bitDepth == 16;
    case 'T': return bitDepth == 24;
    default: return false;
    }
}

DecoderOptions sessionOptions(char encoding, int bitDepth, int width, int height, int tileSlots) {
    DecoderOptions options{};
    options.flags = OPT_DECODER | OPT_VIEW_BPP | OPT_STRETCH;
    options.encoding = encoding;
    options.viewBpp = bitDepth;
    options.hostBpp = 32;
    options.serverRatio = {1, 1, {0, 0}};
    options.screenRect = {0, 0, width, height};
    if (tileSlots > 0) {
        options.flags |= OPT_CACHE;
        options.cacheCount = tileSlots;
    }
    return options;
}

void startSession(Session& session, int bitDepth) {
    if (bitDepth == 8) session.addControl(paletteRecord());
}

}  // namespace sender
