#pragma once
// The editor under the X server of the gui tests: started once per test
// program with a file on its command line and a private home, its events
// dispatched by hand, its commands sent as the menus send them, its
// dialogs answered as a person answers them, the screen read back from
// the X server itself.
//
// Include it last: the X headers define names the toolkit's headers use.
// A test program that starts the editor has its own
// wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/WindowFrame.h"
#include "editor/wx/ViewCommands.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/Device.h"
#include "platform/testsupport/FailTestOnAssert.h"

// The toolkit's own library, called directly: its main loop, the X
// windows behind its widgets.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "XWindows.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace guitest {

inline std::string g_home;
inline wxGUIEventLoop* g_loop = nullptr;

// Dispatches events until `done` holds or `seconds` pass. (The toolkit
// paints on its main loop's own timers, which the toolkit's pending-event
// test does not see; the loop is iterated directly.)
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, 0)) {
    }
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

inline void Pump(double seconds) { PumpUntil([] { return false; }, seconds); }

using xwin::RectText;

inline std::string SizeText(const wxSize& s) { return std::to_string(s.x) + "x" + std::to_string(s.y); }

// Waits until the window manager has framed `w` and the toolkit has taken
// that frame into the window's size: sizes read then are the ones shown,
// however late the window manager answered. A failure tells what was
// shown.
inline ::testing::AssertionResult WaitUntilFramed(wxTopLevelWindow* w, double seconds = 60) {
  if (PumpUntil([w] {
        const std::optional<wxRect> shown = ShownOuterRect(w);
        return shown && shown->GetSize() == w->GetSize();
      }, seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << seconds << " s for the window to be framed at the toolkit's size "
                                       << SizeText(w->GetSize()) << "; the screen shows " << RectText(ShownOuterRect(w));
}

// The same once the window's size is other than `was` (it was folded,
// unfolded, laid out again).
inline ::testing::AssertionResult WaitUntilResized(wxTopLevelWindow* w, const wxSize& was, double seconds = 60) {
  if (PumpUntil([w, was] {
        const std::optional<wxRect> shown = ShownOuterRect(w);
        return w->GetSize() != was && shown && shown->GetSize() == w->GetSize();
      }, seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << seconds << " s for the window to leave the size "
                                       << SizeText(was) << " and be framed at the toolkit's size "
                                       << SizeText(w->GetSize()) << "; the screen shows " << RectText(ShownOuterRect(w));
}

// Waits until the whole of `w`, frame and all, has its right edge at
// `right` and its bottom at `bottom` (screen coordinates; either may be
// left out): where a window placed against the screen's edges shows once
// the window manager has framed it.
inline ::testing::AssertionResult WaitUntilEdgesAt(wxTopLevelWindow* w, std::optional<int> right,
                                                   std::optional<int> bottom, double seconds = 60) {
  auto at = [w, right, bottom] {
    const std::optional<wxRect> shown = ShownOuterRect(w);
    return shown && (!right || shown->GetRight() == *right) && (!bottom || shown->GetBottom() == *bottom);
  };
  if (PumpUntil(at, seconds)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited " << seconds << " s for the window's right edge at "
                                       << (right ? std::to_string(*right) : "any") << " and bottom at "
                                       << (bottom ? std::to_string(*bottom) : "any") << "; the screen shows "
                                       << RectText(ShownOuterRect(w)) << " (the toolkit: " << RectText(w->GetRect())
                                       << ")";
}

// The tests' own connection to the X server.
inline Display* XServer() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// The pointer and the keys as a person moves and presses them: through the
// X server's test extension.
inline void FakeMotion(const wxPoint& p) {
  XTestFakeMotionEvent(XServer(), -1, p.x, p.y, CurrentTime);
  XFlush(XServer());
}
inline void FakeKey(KeySym key, bool down) {
  XTestFakeKeyEvent(XServer(), XKeysymToKeycode(XServer(), key), down ? True : False, CurrentTime);
  XFlush(XServer());
}

inline CZelvaneApp& App() { return wxGetApp(); }
inline CZelvaneView* View() { return App().GetView(); }
inline CZelvaneDoc* Doc() { return App().GetZelvaneDoc(); }

// A command as the menus send it, through the main window.
inline void SendCommand(UINT id) {
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
}

// Where a test leaves its screenshots.
inline std::string ShotPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(ZV_SHOT_DIR);
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// A button pressed as a click sends it.
inline void Press(wxWindow* window, int id) {
  wxWindow* button = window->FindWindow(id) != nullptr ? window->FindWindow(id) : window;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
}

// A control's own event (a radio or check box clicked, a slider moved)
// as the control sends it, after its value has been set.
inline void Notify(wxWindow* control, wxEventType type, int intValue = 0) {
  wxCommandEvent e(type, control->GetId());
  e.SetEventObject(control);
  e.SetInt(intValue);
  control->GetEventHandler()->ProcessEvent(e);
}

// The focus leaving a control, and what was queued by it run.
inline void LeaveField(wxWindow* control) {
  wxFocusEvent e(wxEVT_KILL_FOCUS, control->GetId());
  e.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(e);
  wxTheApp->ProcessPendingEvents();
}

// Runs a dialog modally with `script` run inside its loop; the dialog is
// ended with Cancel if the script leaves it open.
inline int RunModal(wxDialog& dialog, const std::function<void()>& script) {
  dialog.CallAfter([&] {
    script();
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  return dialog.ShowModal();
}

// The mouse and the keys through the X server (the X test extension).
inline wxUIActionSimulator& Sim() {
  static wxUIActionSimulator sim;
  return sim;
}

// A click in the middle of a window, as the mouse makes it.
inline void ClickOn(wxWindow* w) {
  const wxPoint p = w->GetScreenRect().GetPosition() + w->GetSize() / 2;
  Sim().MouseMove(p);
  PumpUntil([&] { return wxGetMousePosition() == p; }, 2);
  Sim().MouseClick();
  Pump(0.2);
}

// Answers the next modal dialog of type T with `script` once it is up. It
// looks on a timer, not on the idle queue: the X test extension's mouse
// calls run the queue until it is empty, which a task queuing itself
// again never lets happen.
template <class T>
void WhenShown(std::function<void(T&)> script) {
  auto* timer = new wxTimer;
  timer->Bind(wxEVT_TIMER, [timer, script](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<T*>(w); d != nullptr && d->IsModal()) {
        timer->Stop();
        // A script that pumps events may see the timer (and this handler)
        // go while it runs.
        const std::function<void(T&)> run = script;
        wxTheApp->CallAfter([timer] { delete timer; });
        run(*d);
        return;
      }
  });
  timer->Start(20);
}

// Switches the view to `engine` (GLVE_SOFTWARE, GLVE_OPENGL) as View >
// Options would.
inline void SwitchEngine(int engine) {
  if (View()->GetDrawingMethod() == engine && View()->GetDevice()->GetDrawEngineType() == engine) return;
  View()->SetDrawingMethod(engine);
  App().GetPreference().drawingMethod = engine;
  Doc()->UpdateAllViews(nullptr, HINT_ENGINE_CHANGED);
}

inline std::string EngineName(int engine) { return engine == GLVE_OPENGL ? "OpenGL" : "Software"; }

// Waits for a frame presented after now.
inline bool WaitForNewFrame() {
  const int before = View()->GetPresentedFrames();
  return PumpUntil([&] { return View()->GetPresentedFrames() > before; }) && (Pump(0.3), true);
}

// What the screen shows within `r` (screen coordinates), read back from
// the X server itself.
inline wxImage ScreenshotOf(const wxRect& r) {
  wxImage image(r.GetWidth(), r.GetHeight());
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  XImage* x = XGetImage(display, DefaultRootWindow(display), r.GetX(), r.GetY(), static_cast<unsigned>(r.GetWidth()),
                        static_cast<unsigned>(r.GetHeight()), AllPlanes, ZPixmap);
  if (x != nullptr) {
    for (int y = 0; y < r.GetHeight(); ++y)
      for (int xx = 0; xx < r.GetWidth(); ++xx) {
        const unsigned long p = XGetPixel(x, xx, y);
        image.SetRGB(xx, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      }
    XDestroyImage(x);
  }
  XCloseDisplay(display);
  return image;
}

// What the screen shows of a window, once it has painted.
inline wxImage Screenshot(wxWindow* w) {
  Pump(0.2);
  return ScreenshotOf(w->GetScreenRect());
}

// ---- Windows as the X server and its window manager have them ----

inline Window XWindowOf(wxWindow* w) {
  GdkWindow* gdk = w->GetHandle() != nullptr ? gtk_widget_get_window(w->GetHandle()) : nullptr;
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

inline Window ActiveWindow() {
  const std::vector<long> v = xwin::Longs(XServer(), DefaultRootWindow(XServer()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v.empty() ? 0 : static_cast<Window>(v[0]);
}

// The title the window manager shows.
inline std::string TitleOf(Window window) { return xwin::TitleOf(XServer(), window); }

// The whole window on the screen, the window manager's frame included;
// none until the window is shown and framed.
inline std::optional<wxRect> FramedRect(Window window) { return xwin::FramedRect(XServer(), window); }

// The height of the window manager's title bar over `window` (its frame's
// top); 0 before it is framed.
inline int TitleBarHeight(Window window) {
  const std::optional<xwin::Frame> frame = xwin::FrameOf(XServer(), window);
  return frame ? frame->top : 0;
}

// The part of the screen that windows may take, as the window manager
// tells it.
inline wxRect WorkArea() {
  const std::vector<long> v = xwin::Longs(XServer(), DefaultRootWindow(XServer()), "_NET_WORKAREA", XA_CARDINAL);
  return v.size() >= 4 ? wxRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                static_cast<int>(v[3]))
                       : wxRect();
}

// Runs `trigger` (input that opens a modal window) and, once a window
// other than `main` is active and framed, `script` with it inside that
// window's own loop; `script` closes it. Whether one came up.
inline bool WithActiveWindow(Window main, const std::function<void()>& trigger, const std::function<void(Window)>& script,
                             double seconds = 10) {
  bool shown = false, done = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const Window active = ActiveWindow();
    if (done || active == 0 || active == main || !FramedRect(active)) return;
    timer.Stop();
    shown = true;
    script(active);
    done = true;
  });
  timer.Start(20);
  trigger();
  PumpUntil([&] { return done; }, seconds);
  timer.Stop();
  return shown;
}

// A grid of n x n squares of `pitch` split into triangles, as a text STL
// file.
inline void WriteGrid(const std::string& path, int n, float pitch) {
  std::ofstream out(path);
  out << "solid grid\n";
  auto tri = [&](float ax, float ay, float bx, float by, float cx, float cy) {
    out << " facet normal 0 0 1\n  outer loop\n";
    for (auto [x, y] : {std::pair{ax, ay}, std::pair{bx, by}, std::pair{cx, cy}})
      out << "   vertex " << x << " " << y << " 0\n";
    out << "  endloop\n endfacet\n";
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x0 = i * pitch, y0 = j * pitch, x1 = x0 + pitch, y1 = y0 + pitch;
      tri(x0, y0, x1, y0, x1, y1);
      tri(x0, y0, x1, y1, x0, y1);
    }
  out << "endsolid grid\n";
}

// A binary STL of 2 n^2 triangles on a bumpy grid, at `path`.
inline std::string WriteBumpyGridStl(const std::string& path, int n) {
  std::ofstream out(path, std::ios::binary);
  const std::string header(80, ' ');
  out.write(header.data(), 80);
  const uint32_t count = 2u * static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
  out.write(reinterpret_cast<const char*>(&count), 4);
  auto corner = [&](int i, int j) {
    const float p[3] = {static_cast<float>(i), static_cast<float>(j), static_cast<float>((i * 7 + j * 3) % 11)};
    out.write(reinterpret_cast<const char*>(p), 12);
  };
  const char nothing[12] = {};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      out.write(nothing, 12);
      corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
      out.write(nothing, 2);
      out.write(nothing, 12);
      corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
      out.write(nothing, 2);
    }
  return path;
}

// Pixels of `image` within `r` whose colour `match` takes.
inline int CountPixels(const wxImage& image, const wxRect& r, const std::function<bool(int, int, int)>& match) {
  int n = 0;
  for (int y = std::max(r.GetTop(), 0); y <= std::min(r.GetBottom(), image.GetHeight() - 1); ++y)
    for (int x = std::max(r.GetLeft(), 0); x <= std::min(r.GetRight(), image.GetWidth() - 1); ++x)
      if (match(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) ++n;
  return n;
}

// Pixels that are the model's wire lines: dark against the light
// background gradient.
inline int DarkPixels(const wxImage& image, const wxRect& r) {
  return CountPixels(image, r, [](int red, int green, int blue) { return red < 60 && green < 60 && blue < 60; });
}

// The viewport of a screen within the view window, less its title and
// triad corner.
inline wxRect ScreenRect(int index) {
  const RECT32* v = View()->GetScreenCtrl()->GetScreen(index)->GetViewportRect();
  return wxRect(wxPoint(v->left + 60, v->top + 20), wxPoint(v->right - 4, v->bottom - 4));
}

// The file dialogs answered with the paths the test queues.
class CQueuedFileDialogs : public IFileDialogs {
 public:
  BOOL AskOpenPath(wxWindow*, const std::string& filter, const std::string&, std::string& path) override {
    filters.push_back(filter);
    return Next(path);
  }
  BOOL AskSavePath(wxWindow*, const std::string& title, const std::string& filter, const std::string&,
                   const std::string& initialName, std::string& path) override {
    titles.push_back(title);
    filters.push_back(filter);
    initialNames.push_back(initialName);
    return Next(path);
  }
  std::deque<std::string> paths;
  std::vector<std::string> titles, filters, initialNames;

 private:
  BOOL Next(std::string& path) {
    if (paths.empty()) return FALSE;
    path = paths.front();
    paths.pop_front();
    return TRUE;
  }
};

// A private home (settings, data) for the editor; it is the working place
// of the test program until StopEditor removes it.
inline void MakeHome() {
  char tmpl[] = "/tmp/zvguiXXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  g_home = tmpl;
  ::setenv("HOME", g_home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
}

// Starts the editor with `file` on its command line (none when empty) and
// waits until the file is open and drawn.
inline void StartEditor(const std::string& file) {
  CZelvaneApp::ExePathOverride() = std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane";
  static char arg0[] = "zelvane";
  static std::string path;
  path = file;
  static char* argv[] = {arg0, nullptr, nullptr};
  argv[1] = path.empty() ? nullptr : path.data();
  static int argc;
  argc = path.empty() ? 1 : 2;
  wxApp::SetInstance(new CZelvaneApp);
  ASSERT_TRUE(wxEntryStart(argc, argv));
  FailOnToolkitDebugMessages();
  g_loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(g_loop);
  ASSERT_TRUE(wxTheApp->CallOnInit());
  ASSERT_TRUE(PumpUntil([] {
    return Doc() != nullptr && View() != nullptr && (path.empty() || (Doc()->HasObjects() && View()->GetPresentedFrames() > 0));
  }));
  Pump(0.5);
}

inline void StopEditor() {
  if (wxTheApp != nullptr) {
    if (CMainFrame* frame = App().GetMainFrame()) {
      if (Doc()) Doc()->SetModifiedFlag(FALSE);
      frame->Close(true);
    }
    Pump(0.5);
    wxTheApp->OnExit();
    wxEventLoopBase::SetActive(nullptr);
    delete g_loop;
    wxEntryCleanup();
  }
  std::filesystem::remove_all(g_home);
}

}  // namespace guitest
