/*
 * Copies a rectangle of the X root window into a CRasterSurface: opens the default display, reads
 * the block with XGetImage, converts it pixel by pixel and closes the display again on every path.
 */
#include "Screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

CRasterSurface ScreenRegion(int x, int y, int width, int height) {
  CRasterSurface shot;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || width <= 0 || height <= 0) {
    if (display != nullptr) XCloseDisplay(display);
    return shot;
  }
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    shot.Create(width, height);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(image, col, row);
        // Red is read from bits 16–23 of each pixel value, green from bits 8–15 and blue from bits
        // 0–7.
        shot.SetPixel(col, row, RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                    static_cast<int>(p & 0xFF)));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}
