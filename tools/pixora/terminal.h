// Whether standard error is a terminal that takes the progress bar's
// control sequences (carriage return, erase to the end of the line).
#pragma once

namespace tool {

bool errorsOnTerminal();

}  // namespace tool
