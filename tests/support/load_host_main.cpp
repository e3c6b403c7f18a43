// A host program that loads the library file its argument names and exits:
// for tests that need the host itself somewhere of their choosing (a long path).
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || dlopen(argv[1], RTLD_NOW) == nullptr) {
        std::fprintf(stderr, "usage: %s library (%s)\n", argv[0], dlerror());
        return 1;
    }
    return 0;
}
