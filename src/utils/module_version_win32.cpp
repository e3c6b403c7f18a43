// Per-OS file: a module's product version from its file's version resource.
#include <cstdio>
#include <memory>

#include "module_info.h"
#include "win32.h"

namespace ns17::win32 {

std::string moduleVersion(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        return "";
    }
    std::unique_ptr<BYTE[]> resource(new BYTE[size]);
    VS_FIXEDFILEINFO* root = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, resource.get()) ||
        !VerQueryValueA(resource.get(), "\\", reinterpret_cast<void**>(&root), &length) ||
        length == 0 || root == nullptr || root->dwSignature != 0xFEEF04BD) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", HIWORD(root->dwProductVersionMS),
                  LOWORD(root->dwProductVersionMS), HIWORD(root->dwProductVersionLS),
                  LOWORD(root->dwProductVersionLS));
    return text;
}

}  // namespace ns17::win32
