// Format checks by the GNU printf rules on every platform: on mingw the plain
// "printf" archetype means the Microsoft run time's rules, which know no %zu.
// The Windows build selects mingw's GNU-conforming printf to match.
#pragma once

#include <cstdio>

#ifdef __MINGW32__
#define PX_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#else
#define PX_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#endif
