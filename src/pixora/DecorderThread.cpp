#include "pixora/DecorderThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "lib_region/MSRgnEx.h"
#include "pixora/DumpTileCache.h"
#include "pixora/palette.h"
#include "pixora/process_settings.h"
#include "pixora/refuse_data.h"
#include "utils/allocation.h"
#include "utils/exception_guard.h"
#include "fault_stack.h"
#include "utils/little_endian.h"
#include "utils/logger.h"
#include "utils/path.h"
#include "utils/zMiniDump.h"


namespace {

constexpr std::int32_t kCursorSlots = 20;
// A dump file grows by a whole tile for every 12-byte record: one message
// could make it gigabytes. Larger dumps are not written.
constexpr std::uint64_t kDumpHeaderBytes = 108;
constexpr std::uint64_t kMaxDumpFileBytes = 16u << 20;
// What an unknown control record leaves for diagnosis: its first bytes.
constexpr std::size_t kInvalidPacketBytes = 28;
constexpr char kInvalidPacketFile[] = "inv.packet.dat";

RECT loadRect(const std::uint8_t* p) {
    const RectHeader rect = loadRectHeader(p);
    return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

// The low two bits of the sum of two turns, so that -1 is 3.
std::int32_t quarterTurns(std::int32_t a, std::int32_t b) {
    const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
    return static_cast<std::int32_t>(sum & 3u);
}

// Truncation toward zero; a value no 32-bit size can hold (or NaN) gives 0,
// which no canvas accepts.
std::int32_t truncatedSize(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// The host executable's path with its file name replaced; false when the path
// is unknown or the result would not fit.
bool besideHostExecutable(const char* name, char* path, std::size_t size) {
    char executable[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, executable, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    std::size_t directory = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (executable[i] == ns17::kPathSeparator) {
            directory = i + 1;
        }
    }
    const std::size_t nameLength = std::strlen(name);
    if (directory + nameLength + 1 > size) {
        return false;
    }
    std::memcpy(path, executable, directory);
    std::memcpy(path + directory, name, nameLength + 1);
    return true;
}

// A tile-cache record from its 12 payload bytes, read with the decoder's checks.
TileRecord readTileRecord(Decoder& decoder) {
    std::uint8_t bytes[sizeof(TileRecord)];
    decoder.Read(bytes, sizeof bytes);
    using ns17::load16;
    return TileRecord{ns17::load32(bytes), load16(bytes + 4), load16(bytes + 6), load16(bytes + 8),
                      load16(bytes + 10)};
}

// Reads count records past, so that the message's body is used up as sent.
void skipTileRecords(Decoder& decoder, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        readTileRecord(decoder);
    }
}

// True when the record's area fits one slot of the cache: at most a tile's
// rows, each at most a slot row of canvas pixels. The canvas itself refuses
// an area that does not lie on it.
bool fitsTile(const TileCache& cache, const Canvas& canvas, const TileRecord& record) {
    return record.h <= cache.tileSide() &&
           std::int64_t(record.w) * canvas.layout().bytesPerPixel <= cache.rowBytes();
}

// The slot a hit or add record names, or null when the record is to be skipped.
std::uint8_t* recordSlot(TileCache* cache, const Canvas& canvas, const TileRecord& record) {
    if (cache == nullptr || !fitsTile(*cache, canvas, record)) {
        return nullptr;
    }
    return cache->GetSlot(record.crc);
}

// The stream record of the payload reader's inflater; null without one.
z_streamp inflateRecord(icomp_stream* reader) {
    unzip* inflater = reader != nullptr ? reader->inflater() : nullptr;
    return inflater != nullptr ? inflater->record() : nullptr;
}

}  // namespace

TileDecoderHolder::~TileDecoderHolder() {
    if (handle != nullptr) {
        jppdec_destroy(handle);
    }
}

DecoderImpl::DecoderImpl(HWND window)
    : ViewerInterface(this), m_cursorCache(1, kCursorSlots), m_window(window) {
    PX_TRACE_SCOPE("DecoderImpl::DecoderImpl");
    // Every byte, the pointer slots' upper halves too: `{}` sets only a
    // union's first member, and GetOption hands the whole record out.
    std::memset(&m_options, 0, sizeof m_options);
}

DecoderImpl::~DecoderImpl() { PX_TRACE_SCOPE("DecoderImpl::~DecoderImpl"); }

void DecoderImpl::require(const char* operation, Needs needs) const {
    const char* missing = nullptr;
    if (!m_canvas) {
        missing = "no canvas";
    } else if (needs != Needs::Canvas && !m_decoder) {
        missing = "no rectangle decoder";
    } else if (needs == Needs::DecoderForCanvas && !m_canvas->HasSurface()) {
        missing = "no canvas surface";
    } else if (needs == Needs::DecoderForCanvas && m_decoderBufferDepth != m_canvas->layout().bitDepth) {
        missing = "no rectangle decoder buffers for the canvas";
    }
    if (missing != nullptr) {
        PX_LOG(ns17::LOG_E, "%s refused: %s", operation, missing);
        ns17::raiseException(PIXORA_E_INVALID_STATE);
    }
}

CanvasInformation DecoderImpl::GetCanvasInformation() {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::GetCanvasInformation");
    CanvasInformation information{};
    if (m_canvas) {
        information.dc = m_canvas->SurfaceDC();
        information.header = m_canvas->SurfaceHeader();
    }
    return information;
}

DecoderOptions DecoderImpl::GetOption() {
    PX_LIBRARY_ENTRY();
    return m_options;
}

std::int32_t DecoderImpl::SetOption(const DecoderOptions* options) {
    PX_LIBRARY_ENTRY();
    PX_LOG(ns17::LOG_D, "enter %s", "DecoderImpl::SetOption");
    const std::int32_t result = PX_GUARDED("DecoderImpl::SetOption", nullptr, 0, [&] {
        const std::int32_t initialRotation = s_i0Rotate;
        const std::int32_t rotation = quarterTurns(options->deskRotate, initialRotation);
        PX_LOG(ns17::LOG_I, "rotate=%d(s_i0Rotate=%d, deskRotate=%d", rotation, initialRotation,
               options->deskRotate);
        const std::int32_t initialised = initObjects(*options, options->screenRect, rotation);
        // Also after a failure: a replaced or removed object must not stay borrowed.
        lendReferences();
        return initialised;
    });
    PX_LOG(ns17::LOG_D, "exit %s, result=%d", "DecoderImpl::SetOption", result);
    return result;
}

void DecoderImpl::lendReferences() {
    if (!m_decoder) {
        return;
    }
    m_decoder->m_tileDecoder = m_tileDecoder.get();
    m_decoder->m_reader = m_reader.get();
    m_decoder->m_stream = m_options.stream.pointer;
    m_decoder->m_canvas = m_canvas.get();
    m_decoder->m_tileCache = m_tileCache.get();
}

// The record's values where its flags set them, the stored ones elsewhere.
struct DecoderImpl::WorkingOptions {
    DecoderOptions record;  // the private copy: 'J' makes its view depth 24
    bool decoderSet;
    bool cacheSet;
    std::int32_t encoding;
    std::int32_t hostBpp;
    std::int32_t viewBpp;
    std::int32_t cacheCount;
    IPayloadStream* stream;
    ServerRatio fraction;
};

struct DecoderImpl::CanvasChange {
    std::int32_t width;
    std::int32_t height;
    bool host;
    bool view;
    bool size;
    bool rotation;
};

std::int32_t DecoderImpl::initObjects(const DecoderOptions& record, const RECT& screen,
                                      std::int32_t rotation) {
    PX_TRACE_SCOPE("DecoderImpl::initObjects");
    const auto screenWidth = static_cast<std::int32_t>(std::int64_t(screen.right) - screen.left);
    const auto screenHeight = static_cast<std::int32_t>(std::int64_t(screen.bottom) - screen.top);
    PX_LOG(ns17::LOG_D, "r0: %d x %d -> rotation:%d", screenWidth, screenHeight, rotation);

    WorkingOptions options = mergeRecord(record);
    if (!createReader(options.stream) || !setUpTileDecoder(options) || !canBuildFrom(options)) {
        return 0;
    }
    const CanvasChange change = decideChanges(options, screenWidth, screenHeight, rotation);
    if (!buildCanvas(options, change, rotation) || !buildTileCache(options)) {
        return 0;
    }
    installPalette(options, change);
    if (!buildDecoder(options, change)) {
        return 0;
    }
    commit(options);
    return 1;
}

DecoderImpl::WorkingOptions DecoderImpl::mergeRecord(const DecoderOptions& record) const {
    WorkingOptions options{};
    options.record = record;
    DecoderOptions& copy = options.record;
    options.decoderSet = (copy.flags & OPT_DECODER) != 0;
    if (options.decoderSet && copy.encoding == 'J') {
        copy.flags |= OPT_VIEW_BPP;
        copy.viewBpp = 24;
    }
    options.cacheSet = (copy.flags & (OPT_CACHE | OPT_CACHE_ALT)) != 0;
    options.encoding = options.decoderSet ? copy.encoding : m_options.encoding;
    options.hostBpp = copy.hostBpp;
    options.viewBpp = (copy.flags & OPT_VIEW_BPP) != 0 ? copy.viewBpp : m_options.viewBpp;
    options.cacheCount = options.cacheSet ? copy.cacheCount : m_options.cacheCount;
    // Assigned, not bound: the packed record's pointer field is misaligned.
    options.stream = m_options.stream.pointer;
    if ((copy.flags & OPT_STREAM) != 0) {
        options.stream = copy.stream.pointer;
    }
    options.fraction = (copy.flags & OPT_STRETCH) != 0 ? copy.serverRatio : m_options.serverRatio;
    return options;
}

// The reader is made once, over the stream of the first options, and keeps
// that stream for its life: the Zip deflate stream it carries spans messages.
// A later OPT_STREAM reaches only the rectangle decoder's direct reads
// (m_stream, given in lendReferences), never the reader's chunks.
//
// The reader is ours before its init can raise (no inflater): on Windows the
// raise runs no destructor that could free a reader still in flight. One left
// without an inflater that way is made ready by the next option set.
bool DecoderImpl::createReader(IPayloadStream* stream) {
    if (m_reader && m_reader->usable()) {
        return true;
    }
    if (!m_reader) {
        m_reader.reset(new (std::nothrow) icomp_stream(stream));
    }
    if (!m_reader || !m_reader->init()) {
        m_reader.reset();
        PX_LOG(ns17::LOG_E, "null stream obj");
        return false;
    }
    return true;
}

// The qualities are stored whatever happens later in the set-up.
bool DecoderImpl::setUpTileDecoder(const WorkingOptions& options) {
    const DecoderOptions& record = options.record;
    if ((record.flags & OPT_TILE_DECODER) != 0) {
        std::unique_ptr<TileDecoderHolder> holder(new (std::nothrow) TileDecoderHolder);
        if (!holder) {
            PX_LOG(ns17::LOG_E, "null jppdec obj");
            return false;
        }
        holder->handle = jppdec_create(0, 1);
        holder->tileBuf = jppdec_get_tilebuf(holder->handle, 0, 1);
        m_tileDecoder = std::move(holder);
        // Lent at once: a failure raised later in the set-up (the viewer's
        // canvas callback) passes SetOption's own lending by.
        if (m_decoder) {
            m_decoder->m_tileDecoder = m_tileDecoder.get();
        }
        PX_LOG(ns17::LOG_D, "jppdec(%p) createted: EX.%d", static_cast<void*>(m_tileDecoder.get()),
               0);
    }
    const bool qualitySet = (record.flags & OPT_JPEG_QUALITY) != 0;
    const std::int32_t qualityA = qualitySet ? record.jpegQualityA : m_options.jpegQualityA;
    const std::int32_t qualityB = qualitySet ? record.jpegQualityB : m_options.jpegQualityB;
    if (m_tileDecoder) {
        if (jppdec_set_quality(m_tileDecoder->handle, qualityA, qualityB)) {
            PX_LOG(ns17::LOG_I, "jex->Init(%d, %d)", qualityA, qualityB);
        } else {
            PX_LOG(ns17::LOG_E, "jex->set_quality(%d, %d)", qualityA, qualityB);
        }
    }
    m_options.jpegQualityA = qualityA;
    m_options.jpegQualityB = qualityB;
    return true;
}

// Nothing more is built from a record that would leave the screen decoder
// without a rectangle decoder or without a canvas size.
bool DecoderImpl::canBuildFrom(const WorkingOptions& options) const {
    if (!options.decoderSet && !m_decoder) {
        PX_LOG(ns17::LOG_E, "no decoder to keep: flags 0x%x", options.record.flags);
        return false;
    }
    if (options.fraction.denominator == 0) {
        PX_LOG(ns17::LOG_E, "server ratio %d/%d: no canvas size", options.fraction.numerator,
               options.fraction.denominator);
        return false;
    }
    return true;
}

DecoderImpl::CanvasChange DecoderImpl::decideChanges(const WorkingOptions& options,
                                                     std::int32_t screenWidth,
                                                     std::int32_t screenHeight,
                                                     std::int32_t rotation) const {
    const float ratio = static_cast<float>(options.fraction.numerator) /
                        static_cast<float>(options.fraction.denominator);
    CanvasChange change{truncatedSize(static_cast<float>(screenWidth) * ratio + 0.5f),
                        truncatedSize(static_cast<float>(screenHeight) * ratio + 0.5f),
                        true,
                        true,
                        true,
                        true};
    PX_LOG(ns17::LOG_I, "ratio server size: (%dx%d)->(%dx%d), rot: %d, ratio:%.1f%%", screenWidth,
           screenHeight, change.width, change.height, rotation, static_cast<double>(ratio));
    if (m_canvas) {
        change.host = m_options.hostBpp != options.hostBpp;
        change.view = m_canvas->layout().bitDepth != options.viewBpp;
        change.size = m_canvas->Width() != change.width || m_canvas->Height() != change.height;
        change.rotation = m_canvas->Rotation() != rotation;
    }
    PX_LOG(ns17::LOG_I, "host-bpp(%d->%d), view-bpp(%d->%d), res(%dx%d->%dx%d), rotate: %d",
           m_options.hostBpp, options.hostBpp, m_canvas ? m_canvas->layout().bitDepth : 0,
           options.viewBpp, m_canvas ? m_canvas->Width() : 0, m_canvas ? m_canvas->Height() : 0,
           change.width, change.height, rotation);
    return change;
}

bool DecoderImpl::buildCanvas(const WorkingOptions& options, const CanvasChange& change,
                              std::int32_t rotation) {
    if (!change.view && !change.size && !change.rotation) {
        PX_LOG(ns17::LOG_D, "FillRegion");
        m_canvas->FillRegion(0, nullptr);
        return true;
    }
    if (!m_canvas) {
        m_canvas.reset(new (std::nothrow) Canvas);
        if (!m_canvas) {
            PX_LOG(ns17::LOG_E, "null canvas");
            return false;
        }
    }
    const bool created =
        m_canvas->Create(change.width, change.height, options.viewBpp, m_window, rotation);
    m_canvas->setRotate(rotation);
    if (!created) {
        PX_LOG(ns17::LOG_E, "canvas create(%d, %d, %d, %p)", change.width, change.height,
               options.viewBpp, static_cast<void*>(m_window));
        return false;
    }
    PX_LOG(ns17::LOG_D, "viewbpp(%d), res(%d) handled", change.view ? 1 : 0, change.size ? 1 : 0);
    return true;
}

bool DecoderImpl::buildTileCache(const WorkingOptions& options) {
    if (!options.cacheSet) {
        return true;
    }
    PX_LOG(ns17::LOG_D, "enter cache init");
    m_tileCache.reset();
    if (options.cacheCount > 0) {
        std::int64_t numerator = options.record.serverRatio.numerator;
        std::int64_t denominator = options.record.serverRatio.denominator;
        if (denominator == 0) {
            numerator = 1;
            denominator = 1;
        }
        const auto percentage = static_cast<std::int32_t>(numerator * 100 / denominator);
        // A server ratio above 1 would make tiles larger than the canvas
        // (127/1: 8128-pixel tiles); they grow no larger than its longer side.
        const std::int32_t maxSide =
            std::max({TileCache::kFullSide, m_canvas->Width(), m_canvas->Height()});
        m_tileCache.reset(new (std::nothrow) TileCache(options.cacheCount, m_canvas->layout().bitDepth,
                                                       percentage, maxSide));
        // A cache whose store could not be had would skip every record.
        if (m_tileCache && m_tileCache->count() == 0) {
            m_tileCache.reset();
        }
        if (!m_tileCache) {
            PX_LOG(ns17::LOG_E, "null cache obj: E.%d", static_cast<int>(GetLastError()));
            return false;
        }
        PX_LOG(ns17::LOG_I, "new cache: cnt.%d%s created", options.cacheCount,
               percentage != 0 ? "-<server side stretch>" : "");
    }
    PX_LOG(ns17::LOG_D, "exit cache init");
    return true;
}

void DecoderImpl::installPalette(const WorkingOptions& options, const CanvasChange& change) {
    const DecoderOptions& record = options.record;
    if (!change.host || record.hostBpp <= 8 || record.viewBpp > 8) {
        return;
    }
    PX_LOG(ns17::LOG_D, "enter palette init");
    PALETTEENTRY palette[256] = {};
    DefaultPalette(record.viewBpp, palette);
    PaletteToRgbQuad(palette, 256);
    RGBQUAD entries[256];
    static_assert(sizeof entries == sizeof palette);
    std::memcpy(entries, palette, sizeof entries);
    m_canvas->UpdatePalette(entries, 256);
    PX_LOG(ns17::LOG_D, "exit palette done");
}

// A new decoder is sized for the working view depth, the one the canvas has;
// the record's own field shows only in the log line.
bool DecoderImpl::buildDecoder(WorkingOptions& options, const CanvasChange& change) {
    if (options.decoderSet) {
        PX_LOG(ns17::LOG_D, "<<<< decoder init(%c)", options.encoding);
        m_decoder.reset();
        m_decoderBufferDepth = 0;
        m_decoder = Decoder::Create(options.record);
        if (!m_decoder || m_decoder->CreateBuffer(options.viewBpp) == 0) {
            PX_LOG(ns17::LOG_E, "%p->CreateBuffer(%d)", static_cast<void*>(m_decoder.get()),
                   options.record.viewBpp);
            return false;
        }
        m_decoderBufferDepth = options.viewBpp;
        PX_LOG(ns17::LOG_D, ">>>> decoder init(%c)", options.encoding);
    }

    if (change.view) {
        PX_LOG(ns17::LOG_D, "enter viewbpp init");
        m_decoderBufferDepth = 0;
        if (m_decoder->CreateBuffer(options.viewBpp) == 0) {
            PX_LOG(ns17::LOG_E, "CreateBuffer(%d) : E.%d", options.viewBpp,
                   static_cast<int>(GetLastError()));
            return false;
        }
        // A kept decoder must also take the new sample size, or it decodes the
        // new depth with the old one.
        if (!options.decoderSet &&
            (m_decoder->m_encoding == 'R' || m_decoder->m_encoding == 'Z')) {
            m_decoder->SetRleFunc(options.hostBpp, options.viewBpp);
        }
        m_decoderBufferDepth = options.viewBpp;
        PX_LOG(ns17::LOG_D, "exit viewbpp init");
    }

    if (options.decoderSet) {
        switch (m_decoder->m_encoding) {
        case 'R':
        case 'Z':
            options.encoding = m_decoder->m_encoding;
            m_decoder->SetRleFunc(options.hostBpp, options.viewBpp);
            break;
        case 'T':
            options.encoding = 'T';
            break;
        default:
            break;
        }
    }
    return true;
}

void DecoderImpl::commit(const WorkingOptions& options) {
    m_options.viewBpp = options.viewBpp;
    m_options.stream.pointer = options.stream;
    m_options.cacheCount = options.cacheCount;
    m_options.hostBpp = options.hostBpp;
    m_options.encoding = options.encoding;
    m_options.serverRatio = options.fraction;
    PX_LOG(ns17::LOG_I, "init objects(%c) ok", options.encoding);
}

void DecoderImpl::ReservedBeforeDecode(std::uint32_t) {
    PX_LIBRARY_ENTRY();
}

std::int32_t DecoderImpl::Decode(const ControlMessage* message) {
    PX_LIBRARY_ENTRY();
    return PX_GUARDED("DecoderImpl::Decode", nullptr, 0, [&]() -> std::int32_t {
        const auto* record = reinterpret_cast<const std::uint8_t*>(message);
        const std::uint8_t* body = record + sizeof(MessageHeader);
        switch (message->type) {
        case MSG_PALETTE:
            require("palette message", Needs::Canvas);
            if (message->count != 0) {
                m_canvas->UpdatePalette(reinterpret_cast<const RGBQUAD*>(body), message->count);
            }
            return 0;
        case MSG_CLIP:
            require("clip message", Needs::Canvas);
            return decodeClip(*message, body);
        case MSG_SYNC:
            if (m_tileCache) {
                m_tileCache->Clear();
            }
            m_cursorCache.Reset(m_cursorCache.capacity());
            if (m_reader) {
                m_reader->reset();
            }
            if (m_decoder) {
                m_decoder->DropPendingRun();
            }
            PX_LOG(ns17::LOG_I, "state synchronized");
            return 0;
        case MSG_ENABLE3D: {
            const std::int32_t enable3D = message->param != 0 ? 1 : 0;
            gOpts.Enable3D = enable3D;
            PX_LOG(ns17::LOG_I, "gOpts.Enable3D = %d", enable3D);
            return 1;
        }
        case MSG_ROTATE:
            require("rotate message", Needs::Canvas);
            return m_canvas->setRotate(message->param) ? 0 : -1;
        default:
            refuseControlMessage(record);
        }
    });
}

std::int32_t DecoderImpl::decodeClip(const MessageHeader& header, const std::uint8_t* rectangles) {
    // United in one pass: one combination per rectangle would cost O(n^2).
    thread_local std::vector<RECT> rects;
    rects.clear();
    if (!ns17::tryReserve(rects, std::max<std::size_t>(header.count, 1))) {
        PX_REFUSE_DATA("no memory for %d clip rectangles", static_cast<int>(header.count));
    }
    rects.push_back(loadRect(rectangles));
    for (std::uint32_t i = 1; i < header.count; ++i) {
        const RECT rect = loadRect(rectangles + 8 * i);
        PX_LOG(ns17::LOG_D, "rect(%d, %d ~ %d, %d)", static_cast<int>(rect.left),
               static_cast<int>(rect.top), static_cast<int>(rect.right),
               static_cast<int>(rect.bottom));
        rects.push_back(rect);
    }
    MSRgnEx region;
    region.AddRects(rects.data(), rects.size());
    m_canvas->SetClip(region.Handle());
    return 0;
}

void DecoderImpl::refuseControlMessage(const std::uint8_t* record) {
    const auto dumpRecord = [record] {
        char path[MAX_PATH + sizeof kInvalidPacketFile];
        if (!besideHostExecutable(kInvalidPacketFile, path, sizeof path)) return;
        if (std::FILE* file = std::fopen(path, "wb")) {
            PX_LOG(ns17::LOG_E, "dump file(%s) generated", path);
            std::fwrite(record, 1, kInvalidPacketBytes, file);
            std::fclose(file);
        }
    };
    PX_REFUSE_DATA_AFTER(dumpRecord, "inv.packet(%d.%d.%d.%d), last packet: %d", record[0], record[1],
                         record[2], record[3], 0);
}

// Every record is read, whatever becomes of it, so that the stream stays in
// step: a record whose slot is not in the store, whose area is larger than a
// tile or leaves the canvas, and every record while there is no tile cache,
// is skipped.
void DecoderImpl::Decode(const TileCacheMessage* message) {
    PX_LIBRARY_ENTRY();
    require("tile-cache message", Needs::Decoder);
    const std::uint32_t count = message->count;
    switch (message->param) {
    case CACHE_HIT:
        for (std::uint32_t i = 0; i < count; ++i) {
            const TileRecord r = readTileRecord(*m_decoder);
            const std::uint8_t* slot = recordSlot(m_tileCache.get(), *m_canvas, r);
            if (slot != nullptr &&
                m_canvas->PutPixels(slot, r.x, r.y, r.w, r.h, m_tileCache->rowBytes())) {
                m_canvas->AddDirtyRect(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
            }
        }
        break;
    case CACHE_ADD:
        for (std::uint32_t i = 0; i < count; ++i) {
            const TileRecord r = readTileRecord(*m_decoder);
            std::uint8_t* slot = recordSlot(m_tileCache.get(), *m_canvas, r);
            if (slot != nullptr) {
                // An area off the canvas leaves the slot as it was.
                static_cast<void>(
                    m_canvas->GetPixels(slot, r.x, r.y, r.w, r.h, m_tileCache->rowBytes()));
            }
        }
        break;
    default:
        dumpTiles(count);
        break;
    }
}

// Writes the named canvas areas to the dump file; the store is neither read
// nor changed. An entry whose area does not fit a tile or the canvas keeps its
// place in the file with zero bytes, so the file is as long as its header says.
void DecoderImpl::dumpTiles(std::uint32_t count) {
    PX_LOG(ns17::LOG_D, "dump cache: count.%d", static_cast<int>(count));
    if (!m_tileCache) {
        skipTileRecords(*m_decoder, count);
        return;
    }
    const TileCache& cache = *m_tileCache;
    const std::size_t bitLen = static_cast<std::size_t>(cache.tileBytes());
    const std::uint64_t fileBytes = kDumpHeaderBytes + std::uint64_t(count) * (4 + bitLen);
    if (fileBytes > kMaxDumpFileBytes) {
        PX_LOG(ns17::LOG_E, "dump cache: %llu bytes not written", static_cast<unsigned long long>(fileBytes));
        skipTileRecords(*m_decoder, count);
        return;
    }
    // A member, not a local: a failed record read raises past this function,
    // and on Windows no destructor runs then.
    if (m_dumpTile.size() < bitLen && !ns17::tryResize(m_dumpTile, bitLen)) {
        skipTileRecords(*m_decoder, count);
        PX_REFUSE_DATA("no memory for a dump tile of %d bytes", cache.tileBytes());
    }
    // Tiles of no bytes (a server ratio below 1/100) still need an address.
    std::uint8_t noBytes = 0;
    std::uint8_t* bits = bitLen != 0 ? m_dumpTile.data() : &noBytes;
    DumpTileCache dump(m_canvas->Width(), m_canvas->Height(), m_canvas->layout().bitDepth,
                       cache.tileSide(), cache.tileSide(), cache.tileBytes(),
                       static_cast<std::int32_t>(count), nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
        const TileRecord r = readTileRecord(*m_decoder);
        std::memset(bits, 0, bitLen);
        if (fitsTile(cache, *m_canvas, r)) {
            static_cast<void>(m_canvas->GetPixels(bits, r.x, r.y, r.w, r.h, cache.rowBytes()));
        }
        dump.WriteTile(r.crc, bits, cache.tileBytes());
        PX_LOG(ns17::LOG_D, "     %d, crc.%08x - %d,%d(%dx%d) ", static_cast<int>(count - 1 - i),
               r.crc, r.x, r.y, r.w, r.h);
    }
}

void DecoderImpl::Decode(const CopyRectMessage* message) {
    PX_LIBRARY_ENTRY();
    PX_GUARDED("DecoderImpl::Decode", nullptr, 0, [&] {
        require("copy-rectangle message", Needs::Decoder);
        m_decoder->Decode(message);
    });
}

// The update guard also leaves "decode-encmsg.dmp" in the current directory.
void DecoderImpl::Decode(const UpdateMessage* message) {
    PX_LIBRARY_ENTRY();
    PX_GUARDED(
        "DecoderImpl::Decode", nullptr, 0,
        [&] {
            require("update message", Needs::DecoderForCanvas);
            m_decoder->Decode(message);
            m_canvas->FlushDirtyRegion();
        },
        &ns17::win32::zMiniDump::writeUpdateGuardDump);
}

std::int32_t DecoderImpl::Decode(const CursorShapeMessage*, std::uint32_t) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::Decode");
    PX_LOG(ns17::LOG_E, "Mobile isn't support pixoraCursorMsg.");
    return 0;
}

void DecoderImpl::ReservedAfterDecode(std::uint32_t) {
    PX_LIBRARY_ENTRY();
}

void DecoderImpl::Invalidate(const RECT* rect) {
    PX_LIBRARY_ENTRY();
    if (m_canvas) {
        m_canvas->AddDirtyRect(*rect);
    }
}

void DecoderImpl::CopyFromDC(HDC source, RECT destination) {
    PX_LIBRARY_ENTRY();
    if (m_canvas) {
        m_canvas->CopyFromDC(source, destination);
    }
}

void DecoderImpl::SetOrigin(std::int32_t x, std::int32_t y) {
    PX_LIBRARY_ENTRY();
    if (m_canvas) {
        m_canvas->SetOrigin(x, y);
    }
}

void DecoderImpl::Paint() {
    PX_LIBRARY_ENTRY();
    if (m_canvas && m_canvas->layout().bits != nullptr) {
        m_canvas->OnPaint();
    }
}

std::int32_t DecoderImpl::SetStretchRatio(std::int32_t xNum, std::int32_t xDen, std::int32_t yNum,
                                          std::int32_t yDen) {
    PX_LIBRARY_ENTRY();
    if (!m_canvas) {
        return 0;
    }
    m_canvas->SetStretchRatio(xNum, xDen, yNum, yDen);
    return 1;
}

std::int32_t DecoderImpl::GetStretchRatio(std::int32_t* x, std::int32_t* y) {
    PX_LIBRARY_ENTRY();
    if (!m_canvas) {
        return 0;
    }
    x[0] = m_canvas->GetStretchRatio().x.numerator;
    x[1] = m_canvas->GetStretchRatio().x.denominator;
    y[0] = m_canvas->GetStretchRatio().y.numerator;
    y[1] = m_canvas->GetStretchRatio().y.denominator;
    return 1;
}

std::int32_t DecoderImpl::PaintTo(HDC target, const RECT* destination, const RECT* source) {
    PX_LIBRARY_ENTRY();
    if (!m_canvas) {
        return 0;
    }
    return m_canvas->PaintTo(target, destination, source) ? 1 : 0;
}

std::int32_t DecoderImpl::SetViewport(std::uint32_t) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::SetViewport");
    return 1;
}

std::int32_t DecoderImpl::GetStreamStateSize() {
    PX_LIBRARY_ENTRY();
    const z_streamp record = inflateRecord(m_reader.get());
    return record != nullptr ? inflateStreamSize(record) : -1;
}

// A run still pending or inflated bytes not handed out belong to the next
// message but lie outside the inflater, where the saved state cannot hold
// them: no snapshot until a message ends with neither.
std::int32_t DecoderImpl::SaveStreamState(void* buffer) {
    PX_LIBRARY_ENTRY();
    const z_streamp record = inflateRecord(m_reader.get());
    if (record == nullptr || m_reader->holdsInflated() || (m_decoder && m_decoder->HasPendingRun())) {
        return -1;
    }
    return inflateStreamSave(buffer, record);
}

// The loaded state replaces the whole stream: the run and the inflated bytes
// of the old one go with its inflater. A refused state changes nothing.
std::int32_t DecoderImpl::LoadStreamState(const void* buffer) {
    PX_LIBRARY_ENTRY();
    const z_streamp record = inflateRecord(m_reader.get());
    if (record == nullptr) {
        return -1;
    }
    const std::int32_t loaded = inflateStreamLoad(buffer, record);
    if (loaded >= 0) {
        m_reader->dropInflated();
        if (m_decoder) {
            m_decoder->DropPendingRun();
        }
    }
    return loaded;
}

std::int32_t DecoderImpl::GetCacheState(void* buffer, std::int32_t size) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::GetCacheState");
    return m_tileCache ? m_tileCache->getCacheState(buffer, size) : 0;
}

std::int32_t DecoderImpl::GetCursorState(void* buffer, std::int32_t size) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::GetCursorState");
    return m_cursorCache.GetState(buffer, size);
}

// A record the tile cache refuses (shorter than its slots, a negative count,
// an unknown pixel size) leaves the cache empty and gives -1.
std::int32_t DecoderImpl::SetCacheState(const void* buffer, std::int32_t size) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::SetCacheState");
    if (buffer == nullptr || size == 0) {
        m_tileCache.reset();
        lendTileCache();
        return 0;
    }
    if (!m_tileCache) {
        m_tileCache.reset(new (std::nothrow) TileCache(0, 0, 0));
        lendTileCache();
        if (!m_tileCache) {
            return -1;
        }
        MessageBoxA(nullptr, "bug", "cache", MB_OK);
    }
    return m_tileCache->setCacheState(buffer, size) ? size : -1;
}

std::int32_t DecoderImpl::SetCursorState(const void* buffer, std::int32_t size,
                                         HINSTANCE instance) {
    PX_LIBRARY_ENTRY();
    PX_TRACE_SCOPE("DecoderImpl::SetCursorState");
    return m_cursorCache.SetState(buffer, size, instance) ? size : -1;
}

void DecoderImpl::lendTileCache() {
    if (m_decoder) {
        m_decoder->m_tileCache = m_tileCache.get();
    }
}
