// Per-OS file: the run time's _mkdir.
#include <direct.h>

#include "log_directory.h"

int makeDirectory(const char* path) { return _mkdir(path); }
