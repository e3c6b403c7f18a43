// Per-system header: how a viewer holds a screen decoder. On Windows a viewer's
// IDecoder is the screen decoder's face: its first word points at the table an
// MSVC-built viewer calls (viewer_table_win32.cpp), so the screen decoder's own
// layout never reaches the viewer, and its operations override nothing.
#pragma once

#define PX_INTERFACE_SLOT

class DecoderImpl;

struct ViewerFace {
    using Slot = void (*)();
    const Slot* table;
    DecoderImpl* owner;
};
// Its table, slot by slot.
extern const ViewerFace::Slot kViewerTable[26];

// The screen decoder's base: the face the viewer holds.
class ViewerInterface {
protected:
    explicit ViewerInterface(DecoderImpl* owner) : m_face{kViewerTable, owner} {}

    ViewerFace m_face;
};
