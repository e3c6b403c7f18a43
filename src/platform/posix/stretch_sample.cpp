// Stretching by picking source pixels: the one Windows' stepping gives each
// destination pixel (COLORONCOLOR), or all those a shrink drops onto it, ANDed
// (BLACKONWHITE) or ORed (WHITEONBLACK) as raw values of the destination's
// format, as Win32 documents those modes.
#include <vector>

#include "stretch_job.h"

namespace pxgdi {
namespace {

struct SampleScratch {
    std::vector<std::uint32_t> sourceRow;  // raw destination values of one source row
    std::vector<std::uint32_t> out;
};

SampleScratch& scratch() {
    thread_local SampleScratch s;
    return s;
}

// Source row `row`, columns [kLow, kHigh), as raw destination values.
void convertedRow(const StretchJob& job, const RectSpan& span, int row, std::vector<std::uint32_t>& out) {
    job.source.readRow(span.kLow, row, span.kHigh - span.kLow, out.data());
    job.convert.rawToRaw(out.data(), span.kHigh - span.kLow);
}

}  // namespace

void stretchStepped(const StretchJob& job) {
    SampleScratch& s = scratch();
    for (const RECT& r : job.rects) {
        const RectSpan span = spanOf(job, r);
        if (span.kLow >= span.kHigh) continue;
        s.sourceRow.resize(std::size_t(span.kHigh - span.kLow));
        s.out.resize(std::size_t(span.i1 - span.i0));
        for (std::int64_t j = span.j0; j < span.j1; ++j) {
            if (job.down.count(j) == 0) continue;
            convertedRow(job, span, job.down.of(j)[0].source, s.sourceRow);
            for (std::int64_t i = span.i0; i < span.i1; ++i) {
                if (job.across.count(i) == 0) continue;
                s.out[std::size_t(i - span.i0)] = s.sourceRow[std::size_t(job.across.of(i)[0].source - span.kLow)];
            }
            writeRow(job, span, j, s.out.data());
        }
    }
}

void stretchCombined(const StretchJob& job, bool useAnd) {
    SampleScratch& s = scratch();
    const std::uint32_t start = useAnd ? ~std::uint32_t(0) : 0;
    for (const RECT& r : job.rects) {
        const RectSpan span = spanOf(job, r);
        if (span.kLow >= span.kHigh) continue;
        s.sourceRow.resize(std::size_t(span.kHigh - span.kLow));
        const std::size_t n = std::size_t(span.i1 - span.i0);
        s.out.resize(n);
        for (std::int64_t j = span.j0; j < span.j1; ++j) {
            const std::size_t rows = job.down.count(j);
            if (rows == 0) continue;
            std::fill(s.out.begin(), s.out.end(), start);
            for (std::size_t k = 0; k < rows; ++k) {
                convertedRow(job, span, job.down.of(j)[k].source, s.sourceRow);
                for (std::int64_t i = span.i0; i < span.i1; ++i) {
                    const Tap* tap = job.across.of(i);
                    std::uint32_t& v = s.out[std::size_t(i - span.i0)];
                    for (std::size_t q = 0, c = job.across.count(i); q < c; ++q) {
                        const std::uint32_t u = s.sourceRow[std::size_t(tap[q].source - span.kLow)];
                        v = useAnd ? v & u : v | u;
                    }
                }
            }
            writeRow(job, span, j, s.out.data());
        }
    }
}

}  // namespace pxgdi
