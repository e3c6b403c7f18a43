// A module whose export table forwards to itself: "loop" to itself, "ping" and
// "pong" to each other. The loading-helper suite looks them up. The forwarders
// are linker directives rather than a .def file: lld's .def reader for i386
// decorates a forwarder's target with an underscore ("_pixora_forward_loop.loop").
extern "C" __declspec(dllexport) int pixora_forward_loop_anchor() { return 1; }

asm(".section .drectve\n"
    ".ascii \" -export:loop=pixora_forward_loop.loop\"\n"
    ".ascii \" -export:ping=pixora_forward_loop.pong\"\n"
    ".ascii \" -export:pong=pixora_forward_loop.ping\"\n"
    ".text\n");
