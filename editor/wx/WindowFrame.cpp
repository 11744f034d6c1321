#include "WindowFrame.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// How often a restored placement looks whether the window manager has
// framed the window yet.
constexpr int kFramePollMs = 50;

struct XTarget {
  Display* display = nullptr;
  Window window = 0;
  GdkDisplay* gdk = nullptr;
};

// The window's X window; none before it is realised, or away from X.
std::optional<XTarget> XWindowOf(wxTopLevelWindow* window) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  if (widget == nullptr) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return XTarget{GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), gdk_window_get_display(gdk)};
}

// The window's inside on the screen, as the X server has it; none while it
// is not shown.
std::optional<wxRect> InsideRect(const XTarget& t) {
  gdk_x11_display_error_trap_push(t.gdk);
  XWindowAttributes a;
  std::optional<wxRect> inside;
  if (XGetWindowAttributes(t.display, t.window, &a) != 0 && a.map_state == IsViewable) {
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(t.display, t.window, a.root, 0, 0, &x, &y, &child) != 0)
      inside = wxRect(x, y, a.width, a.height);
  }
  gdk_x11_display_error_trap_pop_ignored(t.gdk);
  return inside;
}

struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// Whether the window manager tells the frames it puts around windows.
bool ToldFrames(const XTarget& t) {
  const Atom supported = XInternAtom(t.display, "_NET_SUPPORTED", False);
  const Atom extents = XInternAtom(t.display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool told = false;
  gdk_x11_display_error_trap_push(t.gdk);
  if (XGetWindowProperty(t.display, DefaultRootWindow(t.display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !told; ++i) told = atoms[i] == extents;
  }
  if (data != nullptr) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(t.gdk);
  return told;
}

// The frame the window manager put around the window (left, right, top,
// bottom); none until it has said. A window manager that tells no frames
// puts none that a window could know of.
std::optional<Extents> FrameOf(const XTarget& t) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<Extents> frame;
  gdk_x11_display_error_trap_push(t.gdk);
  if (XGetWindowProperty(t.display, t.window, XInternAtom(t.display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    frame = Extents{v[0], v[1], v[2], v[3]};
  }
  if (data != nullptr) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(t.gdk);
  if (!frame && !ToldFrames(t)) frame = Extents{};
  return frame;
}

wxRect Outer(const wxRect& inside, const Extents& e) {
  return wxRect(inside.x - static_cast<int>(e.left), inside.y - static_cast<int>(e.top),
                inside.width + static_cast<int>(e.left + e.right), inside.height + static_cast<int>(e.top + e.bottom));
}

// The top-left corner that puts a whole window of `size` at `at`, pulled
// back into `area` (its top-left corner first where it is too large).
wxPoint PulledWithin(const wxPoint& at, const wxSize& size, const wxRect& area) {
  return wxPoint(std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.GetWidth())),
                 std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.GetHeight())));
}

}  // namespace

CWindowFrame::CWindowFrame(wxTopLevelWindow* window) : m_window(window) {
  m_timer.Bind(wxEVT_TIMER, &CWindowFrame::OnTimer, this);
  m_window->Bind(wxEVT_SHOW, &CWindowFrame::OnShow, this);
}

CWindowFrame::~CWindowFrame() {
  m_timer.Stop();
  m_window->Unbind(wxEVT_SHOW, &CWindowFrame::OnShow, this);
}

void CWindowFrame::Want(const Wanted& wanted) {
  m_wanted = wanted;
  m_unframedSince.reset();
  if (m_window->IsShown() && !MatchRestored()) m_timer.Start(kFramePollMs);
}

void CWindowFrame::Restore(const wxRect& outer) {
  m_window->SetSize(outer);
  Want(Wanted{outer, true, true, std::nullopt});
}

void CWindowFrame::RestoreSize(const wxSize& outer) {
  m_window->SetSize(outer);
  Want(Wanted{wxRect(wxDefaultPosition, outer), false, true, std::nullopt});
}

void CWindowFrame::PlaceWithin(const wxPoint& at, const wxRect& area) {
  m_window->Move(PulledWithin(at, m_window->GetSize(), area));
  Want(Wanted{wxRect(at, m_window->GetSize()), true, false, area});
}

void CWindowFrame::ForgetRestored() {
  m_wanted.reset();
  m_unframedSince.reset();
  m_timer.Stop();
}

bool CWindowFrame::GaveUpOnFrame() const {
  return m_unframedSince && std::chrono::steady_clock::now() - *m_unframedSince >= kFrameWait;
}

bool CWindowFrame::MatchRestored() {
  if (!m_wanted) return true;
  const std::optional<XTarget> x = XWindowOf(m_window);
  if (!x) {
    // Not realised yet; away from X the toolkit's own placement stands.
    if (m_window->GetHandle() != nullptr && gtk_widget_get_realized(static_cast<GtkWidget*>(m_window->GetHandle())))
      m_wanted.reset();
    return !m_wanted;
  }
  // Not on the screen yet: the window manager has not taken the window
  // (it may be busy for long), and will frame it when it does.
  const std::optional<wxRect> inside = InsideRect(*x);
  if (!inside) return false;
  const std::optional<Extents> frame = FrameOf(*x);
  if (!frame) {
    // On the screen, and the window manager said nothing of its frame:
    // after a while it is taken to say nothing ever.
    if (!m_unframedSince) m_unframedSince = std::chrono::steady_clock::now();
    if (!GaveUpOnFrame()) return false;
    m_wanted.reset();
    m_unframedSince.reset();
    return true;
  }
  const Wanted want = *m_wanted;
  m_wanted.reset();
  m_unframedSince.reset();
  if (m_window->IsMaximized() || m_window->IsFullScreen()) return true;
  // Taken back once, the first time the frame is known: the toolkit may
  // have counted no frame, and then the window shows grown by it.
  auto* gtk = GTK_WINDOW(m_window->GetHandle());
  const wxRect now = Outer(*inside, *frame);
  if (want.within) {
    const wxPoint at = PulledWithin(want.outer.GetPosition(), now.GetSize(), *want.within);
    if (now.GetPosition() != at) gtk_window_move(gtk, at.x, at.y);
    return true;
  }
  const wxSize insideWanted(want.outer.width - static_cast<int>(frame->left + frame->right),
                            want.outer.height - static_cast<int>(frame->top + frame->bottom));
  if (want.size && now.GetSize() != want.outer.GetSize() && insideWanted.x > 0 && insideWanted.y > 0)
    gtk_window_resize(gtk, insideWanted.x, insideWanted.y);
  if (want.position && now.GetPosition() != want.outer.GetPosition()) gtk_window_move(gtk, want.outer.x, want.outer.y);
  return true;
}

void CWindowFrame::OnShow(wxShowEvent& event) {
  event.Skip();
  // Only a window on the screen gets a frame: a hidden one is not asked.
  if (!event.IsShown()) {
    m_timer.Stop();
    m_unframedSince.reset();
  } else if (m_wanted && !MatchRestored()) {
    m_timer.Start(kFramePollMs);
  }
}

void CWindowFrame::OnTimer(wxTimerEvent&) {
  if (MatchRestored()) m_timer.Stop();
}

std::optional<wxRect> ShownOuterRect(wxTopLevelWindow* window) {
  const std::optional<XTarget> x = XWindowOf(window);
  if (!x) return std::nullopt;
  const std::optional<wxRect> inside = InsideRect(*x);
  const std::optional<Extents> frame = inside ? FrameOf(*x) : std::nullopt;
  if (!inside || !frame) return std::nullopt;
  return Outer(*inside, *frame);
}

wxRect CWindowFrame::OuterRect() const {
  // A restored placement stands for the window until its frame is known,
  // unless that was waited for in vain.
  if (m_wanted && m_wanted->size && !GaveUpOnFrame())
    return m_wanted->position ? m_wanted->outer : wxRect(m_window->GetPosition(), m_wanted->outer.GetSize());
  return ShownOuterRect(m_window).value_or(m_window->GetRect());
}
