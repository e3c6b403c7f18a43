// The faults that the crash cases raise on purpose: through a pointer the
// compiler cannot see to be null, a page it cannot see to hold no code, a
// depth it cannot see to be endless, an operation it cannot see to be still
// pure. They are the point, not findings for the sanitizer.
#pragma once

// Out of line and out of the compiler's reasoning about their callers: g++'s
// noipa; clang has no such attribute, and optnone keeps the body as written.
#if defined(__clang__)
#define PXTEST_OPAQUE __attribute__((noinline, optnone))
#else
#define PXTEST_OPAQUE __attribute__((noipa))
#endif

namespace pxtest {

inline int* volatile g_nowhere = nullptr;

PXTEST_OPAQUE __attribute__((no_sanitize("undefined"))) inline int readNullPointer() {
    return *static_cast<volatile int*>(g_nowhere);
}

PXTEST_OPAQUE inline void callDataPage(void* page) { reinterpret_cast<void (*)()>(page)(); }

// Deeper until the stack ends; the limit only keeps the compiler from
// calling it endless.
inline volatile int g_depthLimit = 1 << 30;
PXTEST_OPAQUE inline int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < g_depthLimit ? recurse(depth + 1) + frame[0] : 0;
}

// A call of a pure virtual operation: made while the base part is built, from
// a member the compiler cannot see into, so the base's table is the one used.
struct PureCallProbe {
    PureCallProbe() { callArea(); }
    virtual ~PureCallProbe() = default;
    virtual int area() const = 0;
    PXTEST_OPAQUE int callArea() const { return area(); }
};
struct PureCallSquare : PureCallProbe {
    int area() const override { return 4; }
};
PXTEST_OPAQUE inline int callPureVirtual() { return PureCallSquare().area(); }

}  // namespace pxtest
