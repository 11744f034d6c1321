#pragma once
// The editor under the X server of the gui tests: started once per test
// program with a file on its command line and a private home, its events
// dispatched by hand, the screen read back from the X server itself.
//
// Include it last: the X headers define names the toolkit's headers use.
// Each test program has its own wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/evtloop.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "document/ZelvaneDoc.h"
#include "editor/wx/App.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The toolkit paints on its main loop's own timers, which the toolkit's
// pending-event test does not see; the loop is iterated directly.
extern "C" int g_main_context_iteration(void* context, int mayBlock);

namespace guitest {

inline std::string g_home;
inline wxGUIEventLoop* g_loop = nullptr;

// Dispatches events until `done` holds or `seconds` pass.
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

inline CZelvaneApp& App() { return wxGetApp(); }
inline CZelvaneView* View() { return App().GetView(); }
inline CZelvaneDoc* Doc() { return App().GetZelvaneDoc(); }

// Waits for a frame presented after now.
inline bool WaitForNewFrame() {
  const int before = View()->GetPresentedFrames();
  return PumpUntil([&] { return View()->GetPresentedFrames() > before; }) && (Pump(0.3), true);
}

// What the screen shows of a window, read back from the X server itself.
inline wxImage Screenshot(wxWindow* w) {
  Pump(0.2);
  const wxRect r = w->GetScreenRect();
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

// Starts the editor with `file` on its command line and waits until the
// file is open and drawn.
inline void StartEditor(const std::string& file) {
  CZelvaneApp::ExePathOverride() = std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane";
  static char arg0[] = "zelvane";
  static std::string path;
  path = file;
  static char* argv[] = {arg0, nullptr, nullptr};
  argv[1] = path.data();
  static int argc = 2;
  wxApp::SetInstance(new CZelvaneApp);
  ASSERT_TRUE(wxEntryStart(argc, argv));
  g_loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(g_loop);
  ASSERT_TRUE(wxTheApp->CallOnInit());
  ASSERT_TRUE(PumpUntil([] { return Doc() != nullptr && Doc()->HasObjects() && View()->GetPresentedFrames() > 0; }));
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
