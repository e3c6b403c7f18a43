#include "terminal.h"

#include "win32.h"

namespace tool {

// A console takes the sequences once asked to (Windows 10 on); a file, a pipe
// or an older console does not, and gets no bar.
bool errorsOnTerminal() {
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (errors == INVALID_HANDLE_VALUE || GetConsoleMode(errors, &mode) == 0) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace tool
