// Creating the log directory, as the C run time does it: 0, or -1 with errno.
#pragma once

int makeDirectory(const char* path);
