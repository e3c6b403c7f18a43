// Per-OS file: the image range from the module information, the account of the
// process token, the sessions through the optional functions called by name.
#include "dll_loader.h"
#include "logger.h"
#include "processutil.h"

namespace ns17 {

bool moduleImageRange(HMODULE module, const void*& start, const void*& end) {
    MODULEINFO information{};
    const DWORD size = sizeof(information);
    BOOL got = callByName("K32GetModuleInformation@psapi", BOOL{FALSE}, GetCurrentProcess(), module,
                          &information, size);
    if (!got) {
        got = callByName("GetModuleInformation@psapi", BOOL{FALSE}, GetCurrentProcess(), module,
                         &information, size);
    }
    if (!got) {
        PX_LOG_SYSCALL_FAILED("GetModuleInformation(module=%p)", static_cast<void*>(module));
        start = nullptr;
        end = nullptr;
        return false;
    }
    start = information.lpBaseOfDll;
    end = static_cast<const BYTE*>(information.lpBaseOfDll) + information.SizeOfImage;
    return true;
}

std::string currentUserName() {
    std::string user = "???";
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return user;
    }
    alignas(TOKEN_USER) BYTE buffer[300];
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &length)) {
        char name[300];
        char domain[300];
        DWORD nameLength = sizeof(name);
        DWORD domainLength = sizeof(domain);
        SID_NAME_USE use;
        if (LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, name,
                              &nameLength, domain, &domainLength, &use)) {
            user = name;
        }
    }
    CloseHandle(token);
    return user;
}

int activeConsoleSessionId() {
    return static_cast<int>(
        callByName("WTSGetActiveConsoleSessionId@kernel32", static_cast<DWORD>(-1)));
}

int processSessionId() {
    DWORD session = 0;
    if (!callByName("ProcessIdToSessionId@kernel32", BOOL{FALSE}, GetCurrentProcessId(), &session)) {
        PX_LOG_SYSCALL_FAILED("ProcessIdToSessionId");
        return -1;
    }
    return static_cast<int>(session);
}

}  // namespace ns17
