// Per-OS file: the image range from the program headers, the account from the
// account database, the session from getsid; there is no console session.
#include <pwd.h>
#include <unistd.h>

#include "elf_exports.h"
#include "logger.h"
#include "processutil.h"

namespace ns17 {

bool moduleImageRange(HMODULE module, const void*& start, const void*& end) {
    ElfImage image{};
    start = nullptr;
    end = nullptr;
    if (!elfImageOf(module, image)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        PX_LOG_SYSCALL_FAILED("GetModuleInformation(module=%p)", static_cast<void*>(module));
        return false;
    }
    const ElfW(Addr) page = static_cast<ElfW(Addr)>(getpagesize());
    ElfW(Addr) last = 0;
    for (std::size_t i = 0; i < image.headerCount; ++i) {
        const ElfW(Phdr)& header = image.headers[i];
        if (header.p_type == PT_LOAD && header.p_vaddr + header.p_memsz > last) {
            last = header.p_vaddr + header.p_memsz;
        }
    }
    start = module;
    end = reinterpret_cast<const void*>(image.bias + ((last + page - 1) & ~(page - 1)));
    return true;
}

std::string currentUserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr) {
        return "???";
    }
    return found->pw_name;
}

int activeConsoleSessionId() { return -1; }

int processSessionId() {
    const pid_t session = getsid(0);
    return session >= 0 ? static_cast<int>(session) : -1;
}

}  // namespace ns17
