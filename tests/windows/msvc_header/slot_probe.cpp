// Makes the compiler lay out IDecoder's table: one call through it.
#include "pixora/PixoraMobile.h"

void paint(IDecoder* decoder) { decoder->Paint(); }
