// The tool's commands; each takes the words after its name and returns the
// process's exit code. Wrong command lines throw UsageError.
#pragma once

#include <string>
#include <vector>

namespace tool {

using Words = std::vector<std::string>;

int runDemo(const Words& words);
int runRecord(const Words& words);
int runReplay(const Words& words);
int runInfo(const Words& words);
int runCut(const Words& words);
int runView(const Words& words);

}  // namespace tool
