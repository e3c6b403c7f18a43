// A viewer's __except(EXCEPTION_EXECUTE_HANDLER) for mingw-w64, which has none: an
// exception-registration record whose handler unwinds the frames inside
// (RtlUnwind calls their handlers with the unwinding flag and takes their
// records off the chain) and jumps back to the frame that installed it.
#include "host/host_kernel.h"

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

// RtlUnwind(frame, 0, record, 0) with EBX, ESI, EDI and EBP kept: the x86
// RtlUnwind does not keep them for its caller (MSVC's own unwind helper saves
// them around the call too), and the jump back needs them.
extern "C" void pxhostUnwindTo(void* frame, EXCEPTION_RECORD* record);
asm(".text\n"
    ".globl _pxhostUnwindTo\n"
    "_pxhostUnwindTo:\n"
    "    pushl %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushl $0\n"           // ReturnValue
    "    pushl 28(%esp)\n"     // ExceptionRecord
    "    pushl $0\n"           // TargetIp
    "    pushl 32(%esp)\n"     // TargetFrame
    "    call *__imp__RtlUnwind@16\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

// Of the record's own type: the system's dispatcher restores its stack after
// the call, so the handler may take its arguments off (stdcall) or leave them.
extern "C" EXCEPTION_DISPOSITION NTAPI catchHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                    CONTEXT* /*context*/, void* /*dispatcher*/) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    auto* frame = static_cast<CatchRecord*>(establisherFrame);
    frame->caught = CaughtException{record->ExceptionCode, record->ExceptionAddress};
    pxhostUnwindTo(establisherFrame, record);
    __builtin_longjmp(frame->resume, 1);
}

}  // namespace

__attribute__((noinline)) bool catchStructured(void (*body)(void* context), void* context,
                                               CaughtException* caught) {
    CatchRecord frame{};
    frame.registration.Next = static_cast<EXCEPTION_REGISTRATION_RECORD*>(chainHead());
    frame.registration.Handler = &catchHandler;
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
