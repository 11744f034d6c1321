#pragma once
// Pixels the X server shows, read from the root window (kept apart: the X
// headers' macros clash with other code).

#include "platform/raster/Surface.h"

// The width x height block at (x, y) of the screen; empty without a display.
CRasterSurface ScreenRegion(int x, int y, int width, int height);
