// Per-OS file: the system's name from the kernel library's product version and
// the product type.
#include <memory>

#include "dll_loader.h"
#include "format_text.h"
#include "logger.h"
#include "osinfo.h"

namespace ns17 {
namespace {

bool isWorkstation() {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.wProductType = VER_NT_WORKSTATION;
    const DWORDLONG condition = VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_PRODUCT_TYPE, condition) != FALSE;
}

const char* systemName(int major, int minor) {
    struct Name {
        int major, minor;
        const char* workstation;
        const char* server;
    };
    static constexpr Name kNames[] = {
        {5, 0, "2000", "2000"},   {5, 1, "xp", "xp"},         {5, 2, "Xp64", "2003"},
        {6, 0, "Vista", "2008"},  {6, 1, "Win7", "2008r2"},   {6, 2, "Win8", "2012"},
        {6, 3, "Win8.1", "2012r2"}, {10, 0, "Win10", "2016"},
    };
    for (const Name& name : kNames) {
        if (name.major == major && name.minor == minor) {
            return isWorkstation() ? name.workstation : name.server;
        }
    }
    return "os-???";
}

// A step without which the version cannot be read ends the process.
[[noreturn]] void versionStepFailed(const char* file, int line, const char* step, const char* condition) {
    logPrint(LOG_E, PX_INDENT, file, line, "%s: errno=%d", step, static_cast<int>(GetLastError()));
    assertFail(condition);
}

}  // namespace

std::string osVersionString() {
    wchar_t wszKernel32[MAX_PATH + 16];
    if (!(GetSystemDirectoryW(wszKernel32, MAX_PATH) > 0)) {
        versionStepFailed(__FILE_NAME__, __LINE__, "GetSystemDirectory",
                          "GetSystemDirectoryW(wszKernel32, MAX_PATH) > 0");
    }
    wcscat(wszKernel32, L"\\kernel32");
    DWORD size = GetFileVersionInfoSizeW(wszKernel32, nullptr);
    if (!(size > 0)) {
        versionStepFailed(__FILE_NAME__, __LINE__, "GetFileVersionInfoSize", "size > 0");
    }
    std::unique_ptr<BYTE[]> ver(new BYTE[size]);
    if (!GetFileVersionInfoW(wszKernel32, 0, size, ver.get())) {
        versionStepFailed(__FILE_NAME__, __LINE__, "GetFileVersionInfo",
                          "GetFileVersionInfoW(wszKernel32, 0, size, ver.get())");
    }
    VS_FIXEDFILEINFO* vinfo = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(ver.get(), L"\\", reinterpret_cast<void**>(&vinfo), &length)) {
        versionStepFailed(__FILE_NAME__, __LINE__, "VerQueryValue",
                          "VerQueryValueW(ver.get(), L\"\\\\\", (void**)&vinfo, &size)");
    }
    size = length;
    PX_ASSERT(size >= sizeof(VS_FIXEDFILEINFO));
    const int major = HIWORD(vinfo->dwProductVersionMS);
    const int minor = LOWORD(vinfo->dwProductVersionMS);
    const int build = HIWORD(vinfo->dwProductVersionLS);

    std::string name = systemName(major, minor);
    BOOL wow64 = FALSE;
    if (callByName("IsWow64Process@kernel32", BOOL{FALSE}, GetCurrentProcess(), &wow64) && wow64) {
        name += "-x64";
    }
    char text[128];
    formatText(text, sizeof(text), "%s-%d.%d.%d", name.c_str(), major, minor, build);
    return text;
}

}  // namespace ns17
