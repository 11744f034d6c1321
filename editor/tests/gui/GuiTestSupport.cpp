/*
 * Reads back from the X server what the screen shows over a window, after pumping events so the
 * window has painted.
 */
#include "GuiTestSupport.h"

// Last: the X headers define names the toolkit's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

wxImage Screenshot(wxWindow* w) {
  Pump(0.2);
  const wxRect r = w->GetScreenRect();
  wxImage image(r.GetWidth(), r.GetHeight());
  Display* display = XOpenDisplay(nullptr);
  // Without a display, the image is blank but has the window's size.
  if (display == nullptr) return image;
  XImage* x = XGetImage(display, DefaultRootWindow(display), r.GetX(), r.GetY(), static_cast<unsigned>(r.GetWidth()),
                        static_cast<unsigned>(r.GetHeight()), AllPlanes, ZPixmap);
  if (x != nullptr) {
    for (int y = 0; y < r.GetHeight(); ++y)
      for (int xx = 0; xx < r.GetWidth(); ++xx) {
        const unsigned long p = XGetPixel(x, xx, y);
        // Takes red, green and blue from bits 16-23, 8-15 and 0-7 of each pixel value.
        image.SetRGB(xx, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
    XDestroyImage(x);
  }
  XCloseDisplay(display);
  return image;
}

}  // namespace guitest
