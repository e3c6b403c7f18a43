// A viewer's __except(EXCEPTION_EXECUTE_HANDLER) for g++, which has none: an
// exception-registration record whose handler unwinds the frames inside
// (RtlUnwind calls their handlers with the unwinding flag and takes their
// records off the chain) and jumps back to the frame that installed it.
#include "posix/host_kernel.h"

namespace pxhost {
namespace {

struct CatchRecord {
    EXCEPTION_REGISTRATION_RECORD registration;  // first: the chain points here
    void* resume[5];                               // __builtin_setjmp's buffer
    CaughtException caught;
};

void* chainHead() {
    void* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl catchHandler(EXCEPTION_RECORD* record,
                                                      void* establisherFrame, CONTEXT* /*context*/,
                                                      void* /*dispatcher*/) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    auto* frame = static_cast<CatchRecord*>(establisherFrame);
    frame->caught = CaughtException{record->ExceptionCode, record->ExceptionAddress};
    RtlUnwind(establisherFrame, nullptr, record, nullptr);
    __builtin_longjmp(frame->resume, 1);
}

}  // namespace

__attribute__((noinline)) bool catchStructured(void (*body)(void* context), void* context,
                                               CaughtException* caught) {
    CatchRecord frame{};
    frame.registration.Next = static_cast<EXCEPTION_REGISTRATION_RECORD*>(chainHead());
    frame.registration.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&catchHandler);
    if (__builtin_setjmp(frame.resume) == 0) {
        setChainHead(&frame.registration);
        try {
            body(context);
        } catch (...) {
            setChainHead(frame.registration.Next);  // a C++ exception passes on
            throw;
        }
        setChainHead(frame.registration.Next);
        return false;
    }
    setChainHead(frame.registration.Next);
    *caught = frame.caught;
    return true;
}

}  // namespace pxhost
