// Per-OS file: mkdir with the usual permissions.
#include <sys/stat.h>

#include "log_directory.h"

int makeDirectory(const char* path) { return mkdir(path, 0777); }
