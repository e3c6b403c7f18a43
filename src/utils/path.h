// Paths use the platform's separator.
#pragma once

namespace ns17 {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The part after the last separator.
inline const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == kPathSeparator || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace ns17
