// GDI subset: device contexts, bitmaps and DIB sections, palettes, regions,
// clipping, opaque fills, blits, stretch modes and world transforms.
// Coordinates are pixels; rectangles are right- and bottom-exclusive.
#pragma once

#include "win32_types.h"

// Handle targets. Every GDI object is an HGDIOBJ, so bitmaps, palettes, regions
// and brushes convert to it as they do under Win32; the layer derives its own
// objects from these and never exposes their contents.
struct HGDIOBJ__ {
protected:
    HGDIOBJ__() = default;
    ~HGDIOBJ__() = default;
};
struct HBITMAP__ : HGDIOBJ__ {};
struct HPALETTE__ : HGDIOBJ__ {};
struct HRGN__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HDC__ {
protected:
    HDC__() = default;
    ~HDC__() = default;
};

// Raster operation.
#define SRCCOPY 0x00CC0020

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Compression of a DIB.
#define BI_RGB 0
#define BI_BITFIELDS 3

// How the colour table of a BITMAPINFO is read.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// GetDeviceCaps indices and raster capabilities.
#define TECHNOLOGY 2
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_STRETCHBLT 0x0800

// Region combination modes and results.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RDH_RECTANGLES 1

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Graphics modes and world-transform changes.
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// Palette entry flags and the palette version.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// Object types, stock objects, failure values.
#define OBJ_BRUSH 2
#define OBJ_PAL 5
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define DEFAULT_PALETTE 15
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);

struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};

extern "C" {

// Device contexts. Null means the display (pxhost::setDisplayFormat); a memory
// DC starts with a 1 x 1 monochrome bitmap and the default palette selected
// and reports the display's capabilities. SelectObject takes bitmaps (memory
// DCs only; a bitmap is in one DC at a time) and regions (as SelectClipRgn,
// answering the region kind); palettes go through SelectPalette. DeleteObject
// refuses an object that is still selected and ignores stock objects.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);
DWORD GetObjectType(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
BOOL GdiFlush();

// Bitmaps. DIB sections: 1, 4, 8, 16, 24 or 32 bits, BI_RGB or (16 and 32
// bits) BI_BITFIELDS with contiguous masks; zeroed pixels; no file mapping.
// A DIB_PAL_COLORS table indexes the DC's palette. CreateCompatibleBitmap
// makes the display's format, or for a memory DC that of the bitmap it holds.
// GetDIBits with no bits and a zero bit count fills the header; with a bit
// count it fills the colour table (indices 0..n-1 for DIB_PAL_COLORS) or the
// three masks after the header.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);

// Palettes.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// The union of the rectangles of data (RDH_RECTANGLES, in any order); the
// transform must be null or the identity.
HRGN ExtCreateRegion(const XFORM* transform, DWORD bytes, const RGNDATA* data);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL EqualRgn(HRGN region1, HRGN region2);
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);

// Per-DC state.
int SelectClipRgn(HDC dc, HRGN region);
int GetClipRgn(HDC dc, HRGN region);
int GetClipBox(HDC dc, LPRECT box);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
BOOL SetWorldTransform(HDC dc, const XFORM* transform);
BOOL GetWorldTransform(HDC dc, XFORM* transform);
BOOL ModifyWorldTransform(HDC dc, const XFORM* transform, DWORD mode);

// Drawing. Everything is clipped to the surfaces and the destination's clip
// and goes through the destination's world transform. ExtTextOutA only fills
// (ETO_OPAQUE, no characters) in the background colour, the nearest
// colour-table entry on indexed surfaces. Blits take SRCCOPY only, a source DC
// with the identity transform and no negative extents; a source pixel outside
// the source surface leaves its destination pixel as it was. StretchBlt in
// HALFTONE averages the source area each destination pixel covers (enlarging
// blends the two source pixels a destination pixel straddles); where a
// shrink drops pixels, BLACKONWHITE (the default) ANDs and WHITEONBLACK ORs
// all those that land on one destination pixel, as raw values of the
// destination's format; COLORONCOLOR, and every mode along an axis that is
// not shrunk, takes one source pixel for each destination pixel, stepping as
// Windows does (stretch_axis.h): enlarging, the lower of two source pixels
// whose centres tie; shrinking across, the last column of each group of source
// columns; shrinking down, the first row of each group of rows. No dithering.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop);
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);

}  // extern "C"
