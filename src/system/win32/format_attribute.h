// Per-system header: format checks by the GNU printf rules here too. On mingw
// the plain "printf" archetype means the Microsoft run time's rules, which know
// no %zu; the Windows build selects mingw's GNU-conforming printf to match.
#pragma once

#include <cstdio>

#define PX_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
