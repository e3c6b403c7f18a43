/*
 * Asks isatty about the descriptor behind stderr, changing no terminal settings.
 */
#include "terminal.h"

#include <cstdio>

#include <unistd.h>

namespace tool {

bool errorsOnTerminal() { return isatty(fileno(stderr)) != 0; }

}  // namespace tool
