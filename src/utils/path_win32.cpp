// Per-OS file: the path separator of Windows.
#include "path.h"

namespace ns17 {

const char kPathSeparator = '\\';

}  // namespace ns17
