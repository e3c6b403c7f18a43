#include "zMiniDump.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "context_capture.h"
#include "crash_platform.h"
#include "format_text.h"
#include "logger.h"
#include "module_info.h"
#include "path.h"
#include "symbols.h"

namespace ns17ex {

void* _seh_handler = nullptr;
void* _crt_param_handler = nullptr;
void* _crt_tls_param_handler = nullptr;
void* _purecall_handler = nullptr;
std::uint32_t _flags = 0;
HMODULE _module = nullptr;
std::atomic<std::uint32_t> _first_code{0};
void* _first_address = nullptr;

}  // namespace ns17ex

namespace ns17::win32 {
namespace {

constexpr std::uint32_t kMidi = 1;
void* const kNothingBefore = reinterpret_cast<void*>(~std::uintptr_t{0});
// How long the lines of a report may take after its dump is written, and how
// long a second fatal exception waits for the first one's handling.
constexpr DWORD kReportLinesLimitMs = 5000;
constexpr DWORD kSecondFaultWaitMs = 15000;

// Noted when the module is set: looking them up at a crash takes the
// loader's lock and allocates. Whole paths, however long the folder: the
// dump name cuts its own end, never the folder.
constexpr DWORD kNotedPathSize = 4096;
char g_modulePath[kNotedPathSize] = "";
char g_executablePath[kNotedPathSize] = "";

// Set when the first fatal exception's report, dump and chained filter are over.
std::atomic<bool> g_firstHandled{false};

void noteDumpPaths() {
    g_modulePath[0] = '\0';
    if (ns17ex::_module == nullptr || GetModuleFileNameA(ns17ex::_module, g_modulePath, kNotedPathSize) == 0) {
        g_modulePath[0] = '\0';
    }
    g_modulePath[kNotedPathSize - 1] = '\0';
    if (GetModuleFileNameA(nullptr, g_executablePath, kNotedPathSize) == 0) {
        g_executablePath[0] = '\0';
    }
    g_executablePath[kNotedPathSize - 1] = '\0';
}

bool isChainable(const void* handler) { return handler != nullptr && handler != kNothingBefore; }

// Where the extension of a file name starts: its last dot, not counting
// trailing version numbers ("libPixoraMobile.so.5" keeps ".so").
size_t extensionStart(const char* path) {
    const char* name = fileNameOf(path);
    size_t end = std::strlen(path);
    for (;;) {
        const char* dot = nullptr;
        for (const char* p = name; p < path + end; ++p) {
            if (*p == '.') dot = p;
        }
        if (dot == nullptr) {
            return end;
        }
        bool number = dot + 1 < path + end;
        for (const char* p = dot + 1; p < path + end; ++p) {
            number = number && *p >= '0' && *p <= '9';
        }
        end = static_cast<size_t>(dot - path);
        if (!number) {
            return end;
        }
    }
}

// "<module path without extension>--YYYYMMDDhhmm-pid<n>.dmp". The whole path
// stays within 259 characters: a long folder cuts the end of the name, never
// the folder itself, whose cut would put the dump elsewhere or nowhere; a
// folder that leaves no room for the name gives an empty path (no dump).
void dumpFileName(char* path, size_t size) {
    const char* module = g_modulePath[0] != '\0' ? g_modulePath : g_executablePath;
    SYSTEMTIME now;
    crashLocalTime(now);
    char suffix[96];
    formatText(suffix, sizeof(suffix), "-%s-%04d%02d%02d%02d%02d-pid%d.dmp", "", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, static_cast<int>(GetCurrentProcessId()));
    const size_t limit = size < MAX_PATH ? size - 1 : MAX_PATH - 1;
    const size_t folder = static_cast<size_t>(fileNameOf(module) - module);
    if (folder >= limit) {
        path[0] = '\0';
        return;
    }
    const size_t stem = extensionStart(module);
    std::snprintf(path, limit + 1, "%.*s%s", static_cast<int>(stem), module, suffix);
}

struct DumpJob {
    EXCEPTION_POINTERS* exception;
    const char* path;
    const wchar_t* roi;
    DWORD threadId;
};

void writeDumpJob(void* argument) {
    const auto* job = static_cast<DumpJob*>(argument);
    zMiniDump::writeMiniDump(job->exception, job->path, job->roi, job->threadId, true);
}

// The module's file name for the midi dump: with extension, without directory.
const wchar_t* regionOfInterest(wchar_t* buffer, size_t size) {
    if ((ns17ex::_flags & kMidi) == 0) {
        return nullptr;
    }
    const char* name = fileNameOf(g_modulePath);
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < size && i < 127; ++i) {
        buffer[i] = static_cast<unsigned char>(name[i]);
    }
    buffer[i] = L'\0';
    return buffer;
}

}  // namespace

const char* dumpModulePath() { return g_modulePath; }

void zMiniDump::setUnhandledSEHandler(bool midi) {
    ns17ex::_flags = midi ? (ns17ex::_flags | kMidi) : (ns17ex::_flags & ~kMidi);
    PX_LOG(LOG_I, "set seh(midi=%d)", midi ? 1 : 0);
    PX_ASSERT(ns17ex::_seh_handler == nullptr);
    PX_ASSERT(ns17ex::_crt_param_handler == nullptr);
    installCrashHandlers();
    noteDumpPaths();
    const std::string previous = moduleText(ns17ex::_seh_handler);
    PX_LOG_NOLOC(LOG_I, "exhandlers(se/crt): %p(%s)/%p,%p,%p", ns17ex::_seh_handler, previous.c_str(),
                 ns17ex::_crt_param_handler, ns17ex::_crt_tls_param_handler, ns17ex::_purecall_handler);
}

void zMiniDump::setDumpModule(HMODULE module) {
    ns17ex::_module = module;
    noteDumpPaths();
}

void zMiniDump::restoreUnhandledSEHandler() {
    PX_TRACE_SCOPE("ns17::win32::zMiniDump::restoreUnhandledSEHandler");
    restoreCrashHandlers();
    ns17ex::_seh_handler = nullptr;
    ns17ex::_crt_param_handler = nullptr;
    ns17ex::_crt_tls_param_handler = nullptr;
    ns17ex::_purecall_handler = nullptr;
    ns17ex::_module = nullptr;
    noteDumpPaths();
}

LONG zMiniDump::topLevelFilter(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    void* address = exception->ExceptionRecord->ExceptionAddress;
    if (code >= 0x80000000u) {
        std::uint32_t none = 0;
        if (!ns17ex::_first_code.compare_exchange_strong(none, code)) {
            // Two threads failing together: the first one's report and dump
            // are what matter; this one ends the process only when they are
            // done (the first one's handling usually ends it before).
            PX_LOG(LOG_E, "Old SException: %p,0x%x", ns17ex::_first_address, ns17ex::_first_code.load());
            for (DWORD waited = 0; !g_firstHandled.load() && waited < kSecondFaultWaitMs; waited += 10) {
                Sleep(10);
            }
            std::abort();
        }
        ns17ex::_first_address = address;
        reportException(exception);
    }
    LONG result = EXCEPTION_CONTINUE_SEARCH;
    if (isChainable(ns17ex::_seh_handler)) {
        result = callPreviousFilter(exception);
        PX_LOG(LOG_D, "%p return %d(0:search, 1:handler)", ns17ex::_seh_handler, static_cast<int>(result));
    }
    if (code >= 0x80000000u) {
        g_firstHandled = true;
    }
    return result;
}

namespace {

struct ReportJob {
    EXCEPTION_POINTERS* exception;
    DWORD threadId;  // the faulting thread
};

struct ReportLines {
    EXCEPTION_POINTERS* exception;
    const char* path;
    const wchar_t* roi;
};

// The report's lines: they look up symbols and modules, walk the stack and
// log, all of which may allocate or wait for a lock.
void logReport(void* argument) {
    const auto* lines = static_cast<ReportLines*>(argument);
    EXCEPTION_POINTERS* exception = lines->exception;
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    void* address = exception->ExceptionRecord->ExceptionAddress;
    PX_LOG_NOLOC(LOG_E, "%s", "");
    PX_LOG_NOLOC(LOG_E, "--- SEH: 0x%x(pid=%d), eip=%p", static_cast<unsigned>(code),
                 static_cast<int>(GetCurrentProcessId()), address);
    SymbolHandlerScope scope;
    const std::string symbol = symbolText(address);
    const std::string module = moduleText(address);
    PX_LOG_NOLOC(LOG_E, "--- %s, %s", symbol.c_str(), module.c_str());
    PX_LOG_NOLOC(LOG_E, "%s\n\t-------------------------", zMiniDump::exceptionSummary(exception).text);
    logStackTrace(exception, 6, 0);
    char roiText[128] = "";
    for (size_t i = 0; lines->roi != nullptr && lines->roi[i] != L'\0'; ++i) {
        roiText[i] = static_cast<char>(lines->roi[i]);
        roiText[i + 1] = '\0';
    }
    PX_LOG_NOLOC(LOG_E, "dump: %s, ROI=%s", lines->path, lines->roi != nullptr ? roiText : nullptr);
    logFlush();
}

// The report of a fatal exception and its dump, for the faulting thread.
// The dump comes first: its name and contents need no allocation and no
// lock, so it is written whatever the heap and the other threads are doing.
// The lines follow, in their usual order, for a bounded time.
void reportFatal(void* argument) {
    const auto* job = static_cast<ReportJob*>(argument);
    char path[MAX_PATH];
    dumpFileName(path, sizeof(path));
    wchar_t roiBuffer[128];
    const wchar_t* roi = regionOfInterest(roiBuffer, 128);
    DumpJob dump{job->exception, path, roi, job->threadId};
    writeDumpJob(&dump);
    ReportLines lines{job->exception, path, roi};
    runBounded(kReportLinesLimitMs, &logReport, &lines);
}

}  // namespace

void zMiniDump::reportException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code < 0x80000000u) {
        PX_LOG(LOG_W, "--- SEH: code=0x%08x, eip=%p", static_cast<unsigned>(code),
               exception->ExceptionRecord->ExceptionAddress);
        logFlush();
        return;
    }
    // A thread whose stack overflowed has too little left even for the report
    // (Windows leaves it a few pages): a second thread writes report and dump
    // while it waits.
    ReportJob job{exception, GetCurrentThreadId()};
    if (code == kStackOverflow) {
        runOnSecondThread(&reportFatal, &job);
    } else {
        reportFatal(&job);
    }
}

SummaryText zMiniDump::exceptionSummary(const EXCEPTION_POINTERS* exception) {
    SummaryText summary{};
    char* text = summary.text;
    const size_t size = sizeof(summary.text);
    size_t length = 0;
    auto append = [&](int written) {
        if (written > 0) length += static_cast<size_t>(written);
        if (length >= size) length = size - 1;
    };
    char executable[MAX_PATH + 1] = "";
    GetModuleFileNameA(nullptr, executable, MAX_PATH);
    executable[MAX_PATH] = '\0';
    SYSTEMTIME now;
    GetLocalTime(&now);
    append(formatText(text, size, "Process: %s(PID=%d), %02d/%02d/%04d, %02d:%02d:%02d", executable,
                      static_cast<int>(GetCurrentProcessId()), now.wMonth, now.wDay, now.wYear, now.wHour,
                      now.wMinute, now.wSecond));
    if (exception == nullptr || exception->ExceptionRecord == nullptr) {
        return summary;
    }
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const ModuleDescription module = moduleOf(record.ExceptionAddress);
    if (!module.path.empty()) {
        append(formatText(text + length, size - length, "\n\tModule: %s", module.path.c_str()));
    }
    append(formatText(text + length, size - length, "\n\tException Addr: %p, Exception Code: 0x%X",
                      record.ExceptionAddress, static_cast<unsigned>(record.ExceptionCode)));
    if (record.ExceptionCode == kAccessViolation) {
        const ULONG_PTR kind = record.NumberParameters > 0 ? record.ExceptionInformation[0] : 0;
        const char* word = kind == 0 ? "Read" : kind == 1 ? "Write" : "DEP";
        append(formatText(text + length, size - length, "\n\t%s Address:  %p", word,
                          reinterpret_cast<void*>(record.NumberParameters > 1 ? record.ExceptionInformation[1] : 0)));
    }
    append(formatText(text + length, size - length, "\n\tInstruction: "));
    // Read without a fault: the list stops before the first byte that cannot be read.
    BYTE bytes[16];
    SIZE_T read = 0;
    ReadProcessMemory(GetCurrentProcess(), record.ExceptionAddress, bytes, sizeof(bytes), &read);
    for (SIZE_T i = 0; i < read; ++i) {
        append(formatText(text + length, size - length, " %02X", bytes[i]));
    }
    append(formatText(text + length, size - length, "\n\tRegisters:"));
    if (exception->ContextRecord != nullptr) {
        append(formatRegisters(text + length, size - length, *exception->ContextRecord));
    }
    return summary;
}

namespace {

// An exception record for the calling thread, with its context taken here.
template <class Action>
PX_CONTEXT_TAKER auto withCallerContext(DWORD code, const void* address, Action action) {
    CONTEXT context;
    PX_CAPTURE_CONTEXT(context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionAddress = const_cast<void*>(address != nullptr ? address : instructionPointer(context));
    EXCEPTION_POINTERS pointers{&record, &context};
    return action(&pointers);
}

}  // namespace

LONG zMiniDump::reportCrtFault() {
    return withCallerContext(kInvalidCrtParameter, nullptr,
                             [](EXCEPTION_POINTERS* exception) { return topLevelFilter(exception); });
}

void zMiniDump::reportCrashTest() {
    withCallerContext(kCrashTest, nullptr, [](EXCEPTION_POINTERS* exception) { reportException(exception); });
}

void zMiniDump::writeUpdateGuardDump(const ExceptionInfo& info) {
    // The system's own record and context where there is one (a guard's
    // handler on Windows), else one made for this thread.
    if (info.pointers != nullptr) {
        SymbolHandlerScope scope;
        writeMiniDump(static_cast<EXCEPTION_POINTERS*>(info.pointers), "decode-encmsg.dmp", nullptr,
                      GetCurrentThreadId());
        return;
    }
    withCallerContext(info.code, info.address, [](EXCEPTION_POINTERS* exception) {
        SymbolHandlerScope scope;
        writeMiniDump(exception, "decode-encmsg.dmp", nullptr, GetCurrentThreadId());
    });
}

}  // namespace ns17::win32
