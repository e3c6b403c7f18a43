// Debugger output on Windows: OutputDebugStringA/W raise a first-chance
// exception carrying the text before any debugger or monitor sees it, so a
// vectored handler reads every line in the process, the library's included.
#include <atomic>

#include "host/host_kernel.h"

namespace pxhost {
namespace {

constexpr DWORD kDebugPrint = 0x40010006;      // DBG_PRINTEXCEPTION_C: length, narrow text
constexpr DWORD kDebugPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C: length, wide text

std::atomic<DebugSink> g_sink{nullptr};
std::atomic<DebugSinkW> g_sinkW{nullptr};

LONG CALLBACK readDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (record.ExceptionCode == kDebugPrint) {
        if (DebugSink sink = g_sink.load()) {
            sink(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record.ExceptionCode == kDebugPrintWide) {
        if (DebugSinkW sink = g_sinkW.load()) {
            sink(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]));
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void installReader() {
    static PVOID handler = AddVectoredExceptionHandler(1, &readDebugOutput);
    (void)handler;
}

}  // namespace

void setDebugSink(DebugSink sink) {
    installReader();
    g_sink = sink;
}

void setDebugSinkW(DebugSinkW sink) {
    installReader();
    g_sinkW = sink;
}

}  // namespace pxhost
