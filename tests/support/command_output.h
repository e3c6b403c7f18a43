// What a shell command prints on its standard output, for tests that check
// the library against another program (uname, the minidump reader).
#pragma once

#include <string>

namespace pxtest {

std::string commandOutput(const std::string& command);

}  // namespace pxtest
