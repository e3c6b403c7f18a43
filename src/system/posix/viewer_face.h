// Per-system header: how a viewer holds a screen decoder. Here the screen
// decoder is the viewer's IDecoder itself: its operations override the
// interface's slots.
#pragma once

#include "pixora/PixoraMobile.h"

#define PX_INTERFACE_SLOT override

class DecoderImpl;

// The screen decoder's base: the interface itself.
class ViewerInterface : public IDecoder {
protected:
    explicit ViewerInterface(DecoderImpl*) {}
    // The screen decoder's own destructor is the virtual one.
    ~ViewerInterface() = default;
};
