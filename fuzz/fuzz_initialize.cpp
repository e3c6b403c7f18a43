// The start-up hook of every fuzz target.
#include "fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pxfuzz::quietLibrary();
    return 0;
}
