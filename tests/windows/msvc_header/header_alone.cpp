// The header as the only include of an MSVC-built viewer's source: it brings
// what it needs itself and leaves the viewer's names as <windows.h> leaves them.
#include "pixora/PixoraMobile.h"

#ifdef NOMINMAX
#error "the header defines NOMINMAX for the viewer"
#endif
#ifdef _DBGHELP_
#error "the header brings dbghelp.h"
#endif
#ifdef _PSAPI_H_
#error "the header brings psapi.h"
#endif
