#pragma once
// Windows as the X server and its window manager have them, for the gui
// tests, read through the connection given: their properties and titles,
// their inside, and the whole window with the frame the window manager
// tells in its own property, read here and nowhere else.
//
// Include it after the toolkit's headers: the X headers define names they
// use.

#include <wx/gdicmn.h>

#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace xwin {

// A property of `window` made of 32-bit items; empty while it is not set.
inline std::vector<long> Longs(Display* d, Window window, const char* name, Atom type = AnyPropertyType) {
  std::vector<long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data != nullptr) XFree(data);
  return out;
}

// The title the window manager shows.
inline std::string TitleOf(Display* d, Window window) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
      data != nullptr)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data != nullptr) XFree(data);
  return title;
}

// The frame the window manager put around `window`; none until it tells.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};
inline std::optional<Frame> FrameOf(Display* d, Window window) {
  const std::vector<long> e = Longs(d, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
  if (e.size() != 4) return std::nullopt;
  return Frame{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]), static_cast<int>(e[3])};
}

// Where the inside of `window` is on the screen; none while it is not
// shown.
inline std::optional<wxRect> InsideRect(Display* d, Window window) {
  XWindowAttributes a;
  if (window == 0 || XGetWindowAttributes(d, window, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, window, a.root, 0, 0, &x, &y, &child);
  return wxRect(x, y, a.width, a.height);
}

// The whole window on the screen, frame included; none until it is shown
// and the window manager has told its frame.
inline std::optional<wxRect> FramedRect(Display* d, Window window) {
  const std::optional<wxRect> inside = InsideRect(d, window);
  const std::optional<Frame> f = inside ? FrameOf(d, window) : std::nullopt;
  if (!f) return std::nullopt;
  return wxRect(inside->x - f->left, inside->y - f->top, inside->width + f->left + f->right,
                inside->height + f->top + f->bottom);
}

// What a person sees of `window`: the whole window once it is framed, its
// inside while it is not (under a window manager that puts no frames);
// an empty rectangle while it is not shown.
inline wxRect ShownRect(Display* d, Window window) {
  if (const std::optional<wxRect> framed = FramedRect(d, window)) return *framed;
  return InsideRect(d, window).value_or(wxRect());
}

// A rectangle as the failures tell it: "x,y wxh", "(none)".
inline std::string RectText(const std::optional<wxRect>& r) {
  if (!r) return "(none)";
  return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
         std::to_string(r->height);
}

}  // namespace xwin
