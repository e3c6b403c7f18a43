// Expected log lines for screen-decoder tests: pointers as the library prints
// them, the guard's exception line, and the lines of chosen source files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "log_capture.h"

namespace pxtest {

// "%p" as the library prints it: upper-case hex, zero-padded, no prefix.
std::string pointerText(const void* pointer);

// One of the three lines a guard logs for an exception.
std::string guardLine(const char* name, const void* pointer, int count, std::uint32_t code,
                      const void* address);

// "L message" (level letter and message) for every captured line.
std::vector<std::string> levelledLines(const LogCapture& capture);

// "L message" for every line logged from one of files (the file name of the
// location), and for the closing line of each trace scope opened there.
std::vector<std::string> linesFrom(const LogCapture& capture,
                                   std::initializer_list<const char*> files);

// linesFrom the screen decoder's source file.
std::vector<std::string> screenDecoderLines(const LogCapture& capture);

}  // namespace pxtest
