// pixora: the command-line tool of the library. It drives libPixoraMobile
// through its exported API as a viewer does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "version_text.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const tool::Words& words);
    const char* usage;  // one line for each form, each ending in a newline
    const char* help;   // what it does and its options
};

const Command COMMANDS[] = {
    {"demo", tool::runDemo,
     "pixora demo [--encoding X|R|Z|T] [--width W --height H] [--frames N] [--out DIR]\n",
     "Sends a synthetic desktop in each encoding, plays every session through the\n"
     "library into a window as a viewer does and checks the window after every\n"
     "frame; then shows the 8-bit palette, rotated and half-size views. Prints one\n"
     "line per view and writes the last window of each as DIR/demo-<view>.png.\n"
     "Exits 1 when a window is off its check.\n\n"
     "  --encoding L   only the views of this encoding (default: all)\n"
     "  --width W      desktop width, 320 to 4096 (default 640)\n"
     "  --height H     desktop height, 200 to 4096 (default 360)\n"
     "  --frames N     frames per session, 1 to 10000 (default 30)\n"
     "  --out DIR      where the pictures go (default demo-out)\n"},
    {"record", tool::runRecord,
     "pixora record FILE --from PNG... | --from DIR [--encoding X|R|Z|T] [--depth D] [--background COLOUR]\n"
     "              [--fps F | --mtime] [--quality Q]\n"
     "pixora record FILE --from-x11 DISPLAY [--frames N] [--interval MS] [--encoding X|R|Z|T] [--depth D]\n"
     "              [--quality Q]\n"
     "pixora record FILE [--encoding X|R|Z|T] [--depth D] [--width W --height H] [--frames N] [--quality Q]\n",
     "Writes a session file. With --from, the frames are PNG pictures (the files\n"
     "named, or every .png file of DIR in name order), all of one size; each frame\n"
     "is compared with what the viewer holds by then and only the change is sent:\n"
     "a vertical scroll as a copy-rectangle message, 64x64 blocks seen before from\n"
     "the tile cache, the rest as update rectangles ('X' sends every frame whole).\n"
     "With --from-x11 the frames are the screen of a live X display (such as :0;\n"
     "Linux only), taken every MS milliseconds, each arriving when it was taken.\n"
     "Without either it records the demo's synthetic desktop.\n\n"
     "  --encoding L   X plain, R FLZ2 (default), Z run-length in deflate, T JPEG\n"
     "  --depth D      view depth: 8 (with the session's palette), 16, 24 or 32;\n"
     "                 X and R take all four, Z 8 and 16, T 24\n"
     "                 (default: 32 for X and R, 16 for Z, 24 for T)\n"
     "  --background C what shows through pixels that are not opaque: #RRGGBB,\n"
     "                 black or white; without it such a picture is refused\n"
     "  --quality Q    the JPEG quality of T, 1 to 100 (default 90): lower is\n"
     "                 smaller and coarser\n"
     "  --fps F        the frames arrive F a second (default 25)\n"
     "  --mtime        the frames arrive as their files were last written\n"
     "  --frames N     frames from the display (default 30)\n"
     "  --interval MS  milliseconds between them (default 100)\n"
     "  --width W, --height H, --frames N   the demo desktop's size and length\n"},
    {"replay", tool::runReplay,
     "pixora replay FILE [--png OUT] [--rotate 0-3 [--rotate-by init|message]] [--stretch N/D] [--origin X,Y]\n"
     "              [--window WxH] [--every N] [--frames A-B] [--keep-going] [--speed X]\n",
     "Plays a session file through the library into a window as a viewer does\n"
     "and prints the decode and paint time per frame (least, median, most).\n\n"
     "  --png OUT      the window at the end as a PNG picture\n"
     "  --rotate R     shown turned by R quarter turns anticlockwise\n"
     "  --rotate-by H  init: as the initial rotation (default); message: a rotate\n"
     "                 message after the screen decoder is made and after each\n"
     "                 set-option record of the session\n"
     "  --stretch N/D  shown scaled by N/D on both axes (stretch ratio), e.g. 1/2\n"
     "  --origin X,Y   scrolled: the view's point X,Y at the window's top left\n"
     "  --window WxH   a window of this size (default: the view from the origin on)\n"
     "  --every N      also every Nth frame as OUT-<frame>.png (needs --png)\n"
     "  --frames A-B   shows and times frames A to B only (from 1; the frames\n"
     "                 before are decoded all the same)\n"
     "  --speed X      at X times the recorded pace (default: as fast as it goes)\n"
     "  --keep-going   after a failed message, a sync message and the next frame,\n"
     "                 as a viewer goes on; exits 1 at the end when any failed\n\n"
     "A failed message is reported with its frame, record, byte offset, the code\n"
     "raised and the library's dump file; with --png the window at the failure is\n"
     "written as OUT-failed-<frame>.png. A file cut short plays up to its last\n"
     "whole record, with a warning.\n"},
    {"info", tool::runInfo,
     "pixora info [FILE [--summary | --json] [--frames A-B]]\n",
     "Without FILE: the library's version, its file and its exported functions.\n"
     "With FILE: the session's options and one line per message (index, kind,\n"
     "header fields, payload bytes, rectangles or records).\n\n"
     "  --summary      the counts only\n"
     "  --json         every record, frame and total as one JSON object (its\n"
     "                 fields: docs/session-file.md)\n"
     "  --frames A-B   the messages of frames A to B only (from 1)\n"},
    {"view", tool::runView,
     "pixora view FILE [--speed X] [--pause-at N] [--rotate 0-3 [--rotate-by init|message]] [--stretch N/D]\n"
     "            [--origin X,Y] [--window WxH]\n",
     "Plays a session file through the library at its recorded pace in a window on\n"
     "the display, as a viewer shows it; the title is the status line: frame,\n"
     "time, payload bytes of the frame, decode and paint time, speed. Prints\n"
     "\"paused at frame N of M\" whenever it pauses; at the end it pauses.\n\n"
     "  --speed X      at X times the recorded pace (default 1)\n"
     "  --pause-at N   pauses after frame N\n"
     "  --rotate, --rotate-by, --stretch, --origin, --window   as for replay\n\n"
     "Keys: space pause and go on; right or . one frame on, left or , one back;\n"
     "Home and End the first and last frame; digits then Enter (or g) that frame;\n"
     "+ faster, - slower (twice or half the pace); r a quarter turn more; s the\n"
     "next stretch of 1/1, 1/2, 2/1; q or Escape quits.\n"},
    {"cut", tool::runCut,
     "pixora cut IN OUT --frames A-B\n",
     "Writes frames A to B of session IN (from 1) as session OUT, which plays as\n"
     "those frames of IN: it starts with the screen decoder's state at frame A\n"
     "(the options, palette, clip, 3-D, rotate and 'T' table messages before A,\n"
     "then the canvas's pixels, the inflate state, the tile store and the cursor\n"
     "cache), which replay and view restore before the first message. Where the\n"
     "library cannot save its inflate state at A (a run or inflated bytes go on\n"
     "into the next message), the cut starts at the nearest earlier frame where it\n"
     "can, and says so.\n\n"
     "  --frames A-B   the frames to keep\n"},
};

// The usage lines, the first after first and the others after next.
void printUsage(std::FILE* out, const Command& c, const char* first, const char* next) {
    const char* prefix = first;
    for (const char* line = c.usage; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        std::fprintf(out, "%s%.*s\n", prefix, int(end - line), line);
        line = end + 1;
        prefix = next;
    }
}

void printOverview(std::FILE* out) {
    std::fputs("pixora: the PixoraMobile screen decoder driven as a viewer drives it\n\nusage:\n", out);
    for (const Command& c : COMMANDS) printUsage(out, c, "  ", "  ");
    std::fputs("\n'pixora COMMAND --help' tells more, 'pixora --help-all' tells all, 'pixora --version' the\n"
               "library's version. Exit codes: 0 done, 1 failed, 2 wrong command line.\n",
               out);
}

void printCommandHelp(std::FILE* out, const Command& c) {
    printUsage(out, c, "usage: ", "       ");
    std::fprintf(out, "\n%s", c.help);
}

// The overview, then every command's help: what the manual page is made of.
void printAllHelp(std::FILE* out) {
    printOverview(out);
    for (const Command& c : COMMANDS) {
        std::fprintf(out, "\n%s:\n", c.name);
        printCommandHelp(out, c);
    }
}

bool asksForHelp(const tool::Words& words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return w == "--help" || w == "-h"; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printOverview(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printOverview(stdout);
        return 0;
    }
    if (name == "--help-all") {
        printAllHelp(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("pixora %s\n", tool::libraryVersion().c_str());
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : COMMANDS) command = name == c.name ? &c : command;
    if (command == nullptr) {
        std::fprintf(stderr, "pixora: unknown command \"%s\"\n\n", name.c_str());
        printOverview(stderr);
        return 2;
    }
    const tool::Words words(argv + 2, argv + argc);
    if (asksForHelp(words)) {
        printCommandHelp(stdout, *command);
        return 0;
    }
    try {
        return command->run(words);
    } catch (const tool::UsageError& e) {
        std::fprintf(stderr, "pixora %s: %s\n", command->name, e.what());
        printUsage(stderr, *command, "usage: ", "       ");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pixora %s: %s\n", command->name, e.what());
        return 1;
    }
}
