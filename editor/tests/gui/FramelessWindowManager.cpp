// A window manager for the gui tests that says it tells the frames it
// puts around windows (_NET_FRAME_EXTENTS in _NET_SUPPORTED) and never
// tells one: it maps the windows it is asked to map and gives them the
// places and sizes they ask for, with no frame. Runs on $DISPLAY until the
// X server goes or it is ended.

#include <csignal>
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool g_otherManager = false;

int OnError(Display*, XErrorEvent* e) {
  // Windows go at any time; only a refused redirect matters.
  if (e->error_code == BadAccess) g_otherManager = true;
  return 0;
}

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "frameless window manager: no X server\n");
    return 1;
  }
  XSetErrorHandler(OnError);
  const Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  if (g_otherManager) {
    std::fprintf(stderr, "frameless window manager: another window manager runs\n");
    return 1;
  }
  // Who it is, and what it says it supports.
  const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom supportingCheck = AtomOf(d, "_NET_SUPPORTING_WM_CHECK");
  XChangeProperty(d, check, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  const char name[] = "frameless";
  XChangeProperty(d, check, AtomOf(d, "_NET_WM_NAME"), AtomOf(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  const Atom supported[] = {AtomOf(d, "_NET_SUPPORTED"), supportingCheck, AtomOf(d, "_NET_WM_NAME"),
                            AtomOf(d, "_NET_FRAME_EXTENTS")};
  XChangeProperty(d, root, AtomOf(d, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), sizeof supported / sizeof supported[0]);
  XChangeProperty(d, root, supportingCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(d, False);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case MapRequest:
        XMapWindow(d, e.xmaprequest.window);
        XSetInputFocus(d, e.xmaprequest.window, RevertToPointerRoot, CurrentTime);
        break;
      case ConfigureRequest: {
        XWindowChanges c{};
        c.x = e.xconfigurerequest.x;
        c.y = e.xconfigurerequest.y;
        c.width = e.xconfigurerequest.width;
        c.height = e.xconfigurerequest.height;
        c.border_width = e.xconfigurerequest.border_width;
        c.sibling = e.xconfigurerequest.above;
        c.stack_mode = e.xconfigurerequest.detail;
        XConfigureWindow(d, e.xconfigurerequest.window, static_cast<unsigned>(e.xconfigurerequest.value_mask), &c);
        break;
      }
      default: break;
    }
    XFlush(d);
  }
}
