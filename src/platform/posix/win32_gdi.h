// GDI subset: filled in by the graphics layer.
#pragma once

#include "win32_types.h"
