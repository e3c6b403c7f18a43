// Tight's JPEG path against libjpeg-turbo's own TurboJPEG decoder on the same
// abbreviated images, with the tables loaded once into each. Prints the ratio
// of the two times for every image size.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pixora/tight_jpeg.h"
#include "sender/tight_encoder.h"

namespace {

constexpr int kQuality = 80;
constexpr int kBytesPerPixel = 3;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> tables;
    std::vector<std::uint8_t> jpeg;
};

// A screen-like picture: smooth gradients with sharp-edged blocks on them.
const Image& image(int side) {
    static std::map<int, Image> images;
    Image& img = images[side];
    if (!img.jpeg.empty()) return img;
    const int width = side;
    const int height = side * 3 / 4;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * kBytesPerPixel);
    std::minstd_rand random(side);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * kBytesPerPixel];
            const bool block = ((x / 16) + (y / 12)) % 5 == 0;
            p[0] = block ? 250 : std::uint8_t(x * 255 / width);
            p[1] = block ? 30 : std::uint8_t(y * 255 / height);
            p[2] = std::uint8_t(block ? random() % 256 : 128);
        }
    sender::TightEncoder encoder(kQuality);
    img = {width, height, encoder.Tables(),
           encoder.Image(pixels.data(), width, height, width * kBytesPerPixel, kBytesPerPixel)};
    return img;
}

void setCounters(benchmark::State& state, const Image& img) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * img.width * img.height * kBytesPerPixel);
    state.counters["jpeg bytes"] = double(img.jpeg.size());
}

void TightJpegPath(benchmark::State& state) {
    const Image& img = image(int(state.range(0)));
    TightJpeg jpeg;
    if (!jpeg.LoadTables(img.tables.data(), img.tables.size())) state.SkipWithError("tables refused");
    std::vector<std::uint8_t> out(std::size_t(img.width) * img.height * kBytesPerPixel);
    std::vector<JSAMPROW> rows(img.height);
    for (int y = 0; y < img.height; ++y) rows[y] = out.data() + std::size_t(y) * img.width * kBytesPerPixel;
    for (auto _ : state) {
        const bool decoded = jpeg.ReadHeader(img.jpeg.data(), img.jpeg.size(), kBytesPerPixel) && jpeg.Start() &&
                             jpeg.ReadRows(rows.data()) && jpeg.Finish();
        if (!decoded) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, img);
}

void TurboJpeg(benchmark::State& state) {
    const Image& img = image(int(state.range(0)));
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, img.tables.data(), img.tables.size(), &width, &height, &subsampling, &colorspace))
        state.SkipWithError("tables refused");
    std::vector<std::uint8_t> out(std::size_t(img.width) * img.height * kBytesPerPixel);
    for (auto _ : state) {
        if (tjDecompress2(tj, img.jpeg.data(), img.jpeg.size(), out.data(), img.width, img.width * kBytesPerPixel,
                          img.height, TJPF_RGB, 0))
            state.SkipWithError(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
    setCounters(state, img);
}

BENCHMARK(TightJpegPath)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(TurboJpeg)->Arg(64)->Arg(256)->Arg(1024);

// The console report, and the time of every run kept by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (!m_times.count(run.benchmark_name())) m_order.push_back(run.benchmark_name());
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const {
        for (const std::string& name : m_order) {
            if (name.rfind("TightJpegPath/", 0) != 0) continue;
            const std::string size = name.substr(name.find('/') + 1);
            const auto reference = m_times.find("TurboJpeg/" + size);
            if (reference == m_times.end() || reference->second <= 0) continue;
            std::printf("Tight JPEG path / TurboJPEG at %s: %.2f\n", size.c_str(), m_times.at(name) / reference->second);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::vector<std::string> m_order;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
