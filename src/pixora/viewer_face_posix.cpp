// Per-OS file: the screen decoder is the viewer's IDecoder itself.
#include "pixora/DecorderThread.h"

IDecoder* DecoderImpl::asInterface() { return this; }

DecoderImpl* DecoderImpl::fromInterface(IDecoder* decoder) { return static_cast<DecoderImpl*>(decoder); }
