// Per-OS file: the path separator of POSIX systems.
#include "path.h"

namespace ns17 {

const char kPathSeparator = '/';

}  // namespace ns17
