// A module whose export table forwards to itself: "loop" to itself, "ping" and
// "pong" to each other. The loading-helper suite looks them up.
extern "C" __declspec(dllexport) int pixora_forward_loop_anchor() { return 1; }
