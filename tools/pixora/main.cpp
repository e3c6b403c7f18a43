// pixora: the command-line tool of the library. It drives libPixoraMobile
// through its exported API as a viewer does.
#include <cstdio>
#include <cstring>
#include <exception>

#include "command_line.h"
#include "commands.h"

namespace {

constexpr const char* USAGE =
    "usage: pixora demo [--encoding X|R|Z|T] [--width W --height H] [--frames N] [--out DIR]\n"
    "       pixora record FILE [--encoding X|R|Z|T] [--width W --height H] [--frames N]\n"
    "       pixora replay FILE [--png OUT]\n"
    "       pixora info\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const tool::Words words(argv + 2, argv + argc);
    try {
        const char* command = argv[1];
        if (std::strcmp(command, "demo") == 0) return tool::runDemo(words);
        if (std::strcmp(command, "record") == 0) return tool::runRecord(words);
        if (std::strcmp(command, "replay") == 0) return tool::runReplay(words);
        if (std::strcmp(command, "info") == 0) return tool::runInfo(words);
        std::fprintf(stderr, "pixora: unknown command \"%s\"\n%s", command, USAGE);
        return 2;
    } catch (const tool::UsageError& e) {
        std::fprintf(stderr, "pixora: %s\n%s", e.what(), USAGE);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pixora: %s\n", e.what());
        return 1;
    }
}
