// What a viewer sets up beyond the Win32 calls: debugger-output and
// message-box handlers, the test clock, and (host_graphics.h) windows, the
// display format, the message loop and cursor queries. The host interface in
// host/ is implemented over our layer in posix/ and over the real API in
// windows/ (for tests and the tool).
#pragma once

#include "../host/host_kernel.h"
#include "../host/host_graphics.h"
