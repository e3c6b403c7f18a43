// TightDec's JPEG path against libjpeg-turbo's own TurboJPEG decoder on the
// same abbreviated images of a desktop-like screen, the tables loaded once
// into each; both write 3-byte pixels. First one image of each size alone,
// then whole 'T' messages of a 1920x1024 screen in 64x64 tiles (read from the
// payload stream, decoded, drawn on a 24-bit canvas and marked dirty) against
// TurboJPEG decoding the same tiles straight into a frame of that size.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <map>
#include <memory>
#include <vector>

#include "bench_canvas.h"
#include "pixora/TightDec.h"
#include "ratio_reporter.h"
#include "screen_size.h"
#include "replay_stream.h"
#include "sender/flz2_test_screen.h"
#include "sender/tight_encoder.h"
#include "sender/tight_message.h"

namespace {

constexpr int QUALITY = 80;
constexpr int BYTES_PER_PIXEL = 3;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> tables;
    std::vector<std::uint8_t> jpeg;
};

// A width x (3/4 width) screen.
const Image& image(int width) {
    static std::map<int, Image> images;
    Image& img = images[width];
    if (img.jpeg.empty()) {
        const int height = width * 3 / 4;
        const std::vector<std::uint8_t> pixels = sender::desktopLikeScreen(width, height, BYTES_PER_PIXEL, 1);
        sender::TightEncoder encoder(QUALITY);
        img = {width, height, encoder.Tables(),
               encoder.Image(pixels.data(), width, height, width * BYTES_PER_PIXEL, BYTES_PER_PIXEL)};
    }
    return img;
}

// Decoded rows of one image, for both decoders at the same place: where a row
// starts decides whether libjpeg-turbo writes it through the cache.
struct OutputRows {
    explicit OutputRows(const Image& img)
        : bytes(std::size_t(img.width) * img.height * BYTES_PER_PIXEL + ROW_START_SLACK) {}
    std::uint8_t* data() { return cachedRowsStart(bytes.data()); }
    std::vector<std::uint8_t> bytes;
};

void setCounters(benchmark::State& state, const Image& img) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * img.width * img.height * BYTES_PER_PIXEL);
    state.counters["jpeg bytes"] = double(img.jpeg.size());
}

void TightJpeg(benchmark::State& state) {
    const Image& img = image(int(state.range(0)));
    const sender::TightMessage tables = sender::makeTightTableBlock(img.tables);
    pxbench::ReplayStream stream(tables.payload);
    TightDec decoder;
    decoder.m_stream = &stream;
    decoder.Decode(&tables.header);
    OutputRows out(img);
    for (auto _ : state) {
        if (!decoder.DecodeJpeg(img.jpeg.data(), std::int32_t(img.jpeg.size()), out.data(), img.width, img.height,
                                BYTES_PER_PIXEL))
            return state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    setCounters(state, img);
}

void TurboJpeg(benchmark::State& state) {
    const Image& img = image(int(state.range(0)));
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, img.tables.data(), img.tables.size(), &width, &height, &subsampling, &colorspace)) {
        tjDestroy(tj);
        return state.SkipWithError("tables refused");
    }
    OutputRows out(img);
    for (auto _ : state) {
        if (tjDecompress2(tj, img.jpeg.data(), img.jpeg.size(), out.data(), img.width, img.width * BYTES_PER_PIXEL,
                          img.height, TJPF_RGB, 0)) {
            state.SkipWithError(tjGetErrorStr2(tj));
            break;
        }
        benchmark::ClobberMemory();
    }
    tjDestroy(tj);
    setCounters(state, img);
}

constexpr int TILE = 64;

// The whole tiles of the screen of the argument's rows.
struct TiledScreen {
    int width;
    int height;
    std::vector<std::uint8_t> tables;
    std::vector<sender::TightRect> tiles;
    sender::TightMessage message;
};

TiledScreen makeTiledScreen(std::int64_t rows) {
    const pxbench::ScreenSize size = pxbench::screenOfRows(rows);
    TiledScreen made{size.width / TILE * TILE, size.height / TILE * TILE, {}, {}, {}};
    const std::vector<std::uint8_t> pixels = sender::desktopLikeScreen(made.width, made.height, BYTES_PER_PIXEL, 1);
    sender::TightEncoder encoder(QUALITY);
    made.tables = encoder.Tables();
    const int stride = made.width * BYTES_PER_PIXEL;
    for (int top = 0; top < made.height; top += TILE) {
        for (int left = 0; left < made.width; left += TILE) {
            const std::uint8_t* corner = pixels.data() + std::size_t(top) * stride + left * BYTES_PER_PIXEL;
            made.tiles.push_back({{std::int16_t(left), std::int16_t(top), std::int16_t(left + TILE),
                                   std::int16_t(top + TILE)},
                                  encoder.Image(corner, TILE, TILE, stride, BYTES_PER_PIXEL)});
        }
    }
    made.message = sender::makeTightRectangles(made.tiles);
    return made;
}

const TiledScreen& tiledScreen(const benchmark::State& state) {
    static std::map<std::int64_t, TiledScreen> made;
    auto found = made.find(state.range(0));
    if (found == made.end()) found = made.emplace(state.range(0), makeTiledScreen(state.range(0))).first;
    return found->second;
}

void setScreenCounters(benchmark::State& state, const TiledScreen& screen) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * screen.width * screen.height * BYTES_PER_PIXEL);
    state.counters["images"] = double(screen.tiles.size());
}

void TightMessage(benchmark::State& state) {
    const TiledScreen& screen = tiledScreen(state);
    pxbench::BenchCanvas target(screen.width, screen.height, 24);
    if (!target.created) return state.SkipWithError("no canvas");
    const sender::TightMessage tables = sender::makeTightTableBlock(screen.tables);
    pxbench::ReplayStream tableStream(tables.payload);
    // On the heap, as the screen decoder makes it.
    const auto decoder = std::make_unique<TightDec>();
    decoder->m_canvas = &target.canvas;
    decoder->m_stream = &tableStream;
    decoder->Decode(&tables.header);
    pxbench::ReplayStream stream(screen.message.payload);
    decoder->m_stream = &stream;
    for (auto _ : state) {
        stream.rewind();
        decoder->Decode(&screen.message.header);
        target.canvas.FlushDirtyRegion();
        benchmark::ClobberMemory();
    }
    setScreenCounters(state, screen);
}

void TurboJpegTiles(benchmark::State& state) {
    const TiledScreen& screen = tiledScreen(state);
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, screen.tables.data(), screen.tables.size(), &width, &height, &subsampling,
                            &colorspace)) {
        tjDestroy(tj);
        return state.SkipWithError("tables refused");
    }
    const int stride = screen.width * BYTES_PER_PIXEL;
    std::vector<std::uint8_t> frame(std::size_t(stride) * screen.height);
    for (auto _ : state) {
        for (const sender::TightRect& tile : screen.tiles) {
            std::uint8_t* corner = frame.data() + std::size_t(tile.rect.top) * stride + tile.rect.left * BYTES_PER_PIXEL;
            if (tjDecompress2(tj, tile.jpeg.data(), tile.jpeg.size(), corner, TILE, stride, TILE, TJPF_RGB, 0)) {
                state.SkipWithError(tjGetErrorStr2(tj));
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    tjDestroy(tj);
    setScreenCounters(state, screen);
}

BENCHMARK(TightMessage)->ArgName("rows")->ArgsProduct({pxbench::SCREEN_ROWS});
BENCHMARK(TurboJpegTiles)->ArgName("rows")->ArgsProduct({pxbench::SCREEN_ROWS});
BENCHMARK(TightJpeg)->ArgName("width")->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(TurboJpeg)->ArgName("width")->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(
        argc, argv,
        {{"'T' image vs tjDecompress2", "TightJpeg", "TurboJpeg", "one desktop-like image, width x 3/4 width, 24 bits"},
         {"'T' whole message vs tjDecompress2", "TightMessage", "TurboJpegTiles",
          "images of 64x64, 24 bits (rows:1080 480 on 1920x1024, rows:2160 1980 on 3840x2112)", 1.1}});
}
