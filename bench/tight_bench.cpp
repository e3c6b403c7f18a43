// TightDec's JPEG path against libjpeg-turbo's own TurboJPEG decoder on the
// same abbreviated images of a desktop-like screen, the tables loaded once
// into each; both write 3-byte pixels.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <map>
#include <vector>

#include "pixora/TightDec.h"
#include "ratio_reporter.h"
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
    std::vector<std::uint8_t> out(std::size_t(img.width) * img.height * BYTES_PER_PIXEL);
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
    std::vector<std::uint8_t> out(std::size_t(img.width) * img.height * BYTES_PER_PIXEL);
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

BENCHMARK(TightJpeg)->ArgName("width")->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(TurboJpeg)->ArgName("width")->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

int main(int argc, char** argv) {
    return pxbench::runWithRatios(argc, argv, {{"'T' JPEG / TurboJPEG time", "TightJpeg", "TurboJpeg"}});
}
