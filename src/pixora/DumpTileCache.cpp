#include "pixora/DumpTileCache.h"

#include <bit>
#include <cerrno>

#include "utils/logger.h"
#include "win32.h"

// Logs the text of a write check that failed; the writer goes on.
#define DUMP_CHECK(condition)                          \
    do {                                               \
        if (!(condition)) {                            \
            PX_LOG(::ns17::LOG_E, "%.80s", #condition); \
        }                                              \
    } while (0)

// The header and the crc are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

void generatedName(std::int32_t bitDepth, std::int32_t count, char (&name)[DumpTileCache::kNameSize]) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(name, sizeof name, "srn.%dbpp-cnt.%d(%04d.%02d.%02d-%02d.%02d.%02d).cache", bitDepth, count,
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace

DumpTileCache::DumpTileCache(std::int32_t width, std::int32_t height, std::int32_t bitDepth,
                             std::int32_t tileWidth, std::int32_t tileHeight, std::int32_t tileBytes,
                             std::int32_t count, const char* name) {
    if (name == nullptr) {
        generatedName(bitDepth, count, m_name);
    } else {
        std::snprintf(m_name, sizeof m_name, "%s", name);
    }
    if (!open("wb")) {
        PX_LOG(ns17::LOG_E, "fopen(%s) - E.%d", m_name, errno);
        return;
    }
    m_created = true;

    Header tcih{};
    std::snprintf(tcih.text, sizeof tcih.text, "srn.%dx%d, bpp.%d, cnt.%d", width, height, bitDepth, count);
    tcih.width = width;
    tcih.height = height;
    tcih.tileWidth = tileWidth;
    tcih.tileHeight = tileHeight;
    tcih.bitDepth = bitDepth;
    tcih.bitLen = tileBytes;
    tcih.count = count;
    DUMP_CHECK(sizeof(tcih) == fwrite(&tcih, 1, sizeof(tcih), m_fp));
    close();
}

bool DumpTileCache::open(const char* mode) {
    m_fp = std::fopen(m_name, mode);
    if (m_fp != nullptr) {
        // Unbuffered, so that each write's own check sees its failure and none
        // is left to fail unseen when the file closes.
        std::setvbuf(m_fp, nullptr, _IONBF, 0);
    }
    return m_fp != nullptr;
}

void DumpTileCache::close() {
    std::fclose(m_fp);
    m_fp = nullptr;
}

void DumpTileCache::WriteTile(std::uint32_t crc, const void* bits, std::int32_t bitLen) {
    if (!m_created) {
        return;
    }
    if (!open("ab")) {
        PX_LOG(ns17::LOG_E, "fopen(%s) - E.%d", m_name, errno);
        return;
    }
    DUMP_CHECK(sizeof(crc) == fwrite(&crc, 1, sizeof(crc), m_fp));
    DUMP_CHECK(bitLen == (int32_t)fwrite(bits, 1, bitLen, m_fp));
    close();
}
