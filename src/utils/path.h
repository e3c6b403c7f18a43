// Paths use the platform's separator.
#pragma once

namespace ns17 {

// '/' or '\\', from the per-OS file.
extern const char kPathSeparator;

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
