// Per-system header: format checks by the GNU printf rules.
#pragma once

#include <cstdio>

#define PX_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
