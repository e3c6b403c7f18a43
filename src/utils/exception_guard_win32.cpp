// Per-OS file: guards of Windows builds, x86 exception-registration records on
// the thread's chain (the mingw-w64 compilers have no __try/__except). The system's search
// pass calls each guard's handler, innermost first; the handler runs the
// filter and continues the search, so the exception reaches the viewer as it
// was raised. The image carries no SafeSEH table (lld writes none for mingw)
// and is not marked NO_SEH, so the loader accepts this handler.
#include "exception_guard.h"

#include "win32.h"

namespace ns17 {
namespace {

// The head of the chain: NtCurrentTeb()->NtTib.ExceptionList, at fs:[0].
// Read and written in assembly so that the compiler keeps the order of the
// writes and the guarded body.
void* chainHead() {
    void* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// Set while a guard's filter runs on this thread: an exception raised inside a
// filter (the dump writer's, say) is searched through the same guards again,
// and reporting it would start that over and over.
thread_local bool t_inFilter = false;

extern "C" EXCEPTION_DISPOSITION __cdecl guardHandler(EXCEPTION_RECORD* record,
                                                      void* establisherFrame, CONTEXT* context,
                                                      void* /*dispatcher*/) {
    // The unwind of a handler further out removes this record; nothing to log.
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 || t_inFilter) {
        return ExceptionContinueSearch;
    }
    t_inFilter = true;
    const GuardFrame& frame = *static_cast<const GuardRecord*>(establisherFrame)->frame;
    EXCEPTION_POINTERS pointers{record, context};
    const ExceptionInfo info{static_cast<std::uint32_t>(record->ExceptionCode),
                             record->ExceptionAddress, &pointers};
    guardFilter(info, frame);
    if (frame.extra != nullptr) {
        frame.extra(info);
    }
    t_inFilter = false;
    return ExceptionContinueSearch;
}

// Called with the unwinding flag by RtlUnwind of the handler that takes the
// exception, before it takes this record off the chain; the frames inside are
// still there then.
extern "C" EXCEPTION_DISPOSITION __cdecl releaseHandler(EXCEPTION_RECORD* record,
                                                        void* establisherFrame, CONTEXT* /*context*/,
                                                        void* /*dispatcher*/) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        const auto& held = *static_cast<const UnwindRecord*>(establisherFrame);
        held.release(held.context);
    }
    return ExceptionContinueSearch;
}

}  // namespace

void raiseExceptionAt(std::uint32_t code, const void* /*address: the system records its own*/) {
    RaiseException(code, 0, 0, nullptr);
    __builtin_unreachable();
}

GuardRegistration::GuardRegistration(GuardFrame& frame)
    : m_record{chainHead(), reinterpret_cast<void*>(&guardHandler), &frame} {
    static_assert(offsetof(GuardRecord, next) == offsetof(EXCEPTION_REGISTRATION_RECORD, Next));
    static_assert(offsetof(GuardRecord, handler) == offsetof(EXCEPTION_REGISTRATION_RECORD, Handler));
    setChainHead(&m_record);
}

// Normal exits and C++ exceptions come through here; a structured exception's
// unwind has already taken the record off the chain.
GuardRegistration::~GuardRegistration() { setChainHead(m_record.next); }

UnwindRelease::UnwindRelease(void (*release)(void*), void* context)
    : m_record{chainHead(), reinterpret_cast<void*>(&releaseHandler), release, context} {
    setChainHead(&m_record);
}

UnwindRelease::~UnwindRelease() { setChainHead(m_record.next); }

}  // namespace ns17
