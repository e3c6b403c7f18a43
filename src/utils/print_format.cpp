// The Windows run-time's conversions rewritten for a C99 printf: glibc's, and
// mingw's own on Windows (the build selects it for %zu; it writes %p in lower
// case and takes %s as narrow text in wide formats, as glibc does).
#include "print_format.h"

#include <cinttypes>
#include <type_traits>

namespace ns17 {
namespace {

template <class Char>
struct Conversions;

template <>
struct Conversions<char> {
    static constexpr const char* pointer = sizeof(void*) == 8 ? "%016" PRIXPTR : "%08" PRIXPTR;
};

template <>
struct Conversions<wchar_t> {
    static constexpr const wchar_t* pointer =
        sizeof(void*) == 8 ? L"%016lX" : L"%08X";
};

template <class Char>
bool isFlagOrWidth(Char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || c == '*' ||
           (c >= '0' && c <= '9');
}

template <class Char>
bool isLength(Char c) {
    return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Copies format into buffer, rewriting bare conversions; false when it does not fit.
template <class Char>
bool rewrite(const Char* format, Char* buffer, size_t size) {
    constexpr bool wide = std::is_same_v<Char, wchar_t>;
    size_t out = 0;
    auto put = [&](const Char* text, size_t n) {
        if (out + n >= size) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            buffer[out++] = text[i];
        }
        return true;
    };
    for (const Char* p = format; *p != 0;) {
        if (*p != '%') {
            if (!put(p++, 1)) return false;
            continue;
        }
        const Char* start = p++;
        while (*p != 0 && isFlagOrWidth(*p)) ++p;
        bool hasLength = false;
        while (*p != 0 && isLength(*p)) {
            hasLength = true;
            ++p;
        }
        if (*p == 0) {
            if (!put(start, static_cast<size_t>(p - start))) return false;
            break;
        }
        Char conversion = *p++;
        bool bare = p - start == 2;
        if (conversion == 'p' && bare) {
            const Char* pointer = Conversions<Char>::pointer;
            size_t n = 0;
            while (pointer[n] != 0) ++n;
            if (!put(pointer, n)) return false;
        } else if (wide && !hasLength && (conversion == 's' || conversion == 'c')) {
            // Windows wide printf: %s/%c take wide text; here that is %ls/%lc.
            if (!put(start, static_cast<size_t>(p - 1 - start))) return false;
            const Char l[2] = {'l', conversion};
            if (!put(l, 2)) return false;
        } else if (wide && !hasLength && conversion == 'S') {
            // Windows wide printf: %S takes narrow text; here that is %s.
            if (!put(start, static_cast<size_t>(p - 1 - start))) return false;
            const Char s[1] = {'s'};
            if (!put(s, 1)) return false;
        } else if (!put(start, static_cast<size_t>(p - start))) {
            return false;
        }
    }
    buffer[out] = 0;
    return true;
}

template <class Char>
const Char* portable(const Char* format, Char* buffer, size_t size) {
    if (format == nullptr) return format;
    const Char* p = format;
    while (*p != 0 && *p != '%') ++p;
    if (*p == 0) return format;
    return rewrite(format, buffer, size) ? buffer : format;
}

}  // namespace

const char* portablePrintFormat(const char* format, char* buffer, size_t size) {
    return portable(format, buffer, size);
}

const wchar_t* portablePrintFormatW(const wchar_t* format, wchar_t* buffer, size_t size) {
    return portable(format, buffer, size);
}

}  // namespace ns17
