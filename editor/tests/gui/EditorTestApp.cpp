/*
 * Runs the whole editor inside the test program with a temporary home folder and a hand-made event
 * loop, and sends it menu commands. StartEditor and StopEditor go in pairs: the second deletes the
 * loop the first stores in g_loop and removes the home path the first returned.
 */
#include "EditorTestApp.h"

#include <stdlib.h>

#include <wx/evtloop.h>

#include <filesystem>

#include "editor/wx/MainFrame.h"
#include "editor/wx/WxSupport.h"

namespace guitest {

namespace {
wxGUIEventLoop* g_loop = nullptr;
}  // namespace

std::string StartEditor(const std::vector<std::string>& args) {
  char tmpl[] = "/tmp/zvguiXXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return {};
  const std::string home = tmpl;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  CZelvaneApp::ExePathOverride() = std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane";

  // These are static so the strings and the pointer array outlive this call while the started app
  // keeps argc and argv; argv points into the strings in kept, so kept is filled first.
  static std::vector<std::string> kept;
  static std::vector<char*> argv;
  kept = {"zelvane"};
  kept.insert(kept.end(), args.begin(), args.end());
  argv.clear();
  for (std::string& a : kept) argv.push_back(a.data());
  argv.push_back(nullptr);
  static int argc;
  argc = static_cast<int>(kept.size());
  wxApp::SetInstance(new CZelvaneApp);
  if (!wxEntryStart(argc, argv.data())) return {};
  g_loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(g_loop);
  if (!wxTheApp->CallOnInit()) return {};
  return home;
}

void StopEditor(const std::string& home) {
  if (wxTheApp != nullptr) {
    if (CMainFrame* frame = App().GetMainFrame()) {
      if (Doc()) Doc()->SetModifiedFlag(FALSE);
      frame->Close(true);
    }
    // Lets the close run before OnExit.
    Pump(0.5);
    wxTheApp->OnExit();
    wxEventLoopBase::SetActive(nullptr);
    delete g_loop;
    g_loop = nullptr;
    wxEntryCleanup();
  }
  if (!home.empty()) std::filesystem::remove_all(home);
}

void Command(UINT id) {
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
}

bool WaitForNewFrame() {
  const int before = View()->GetPresentedFrames();
  // Returns false if no new frame comes within the wait; otherwise it pumps 0.3 s more, then
  // returns true.
  return PumpUntil([&] { return View()->GetPresentedFrames() > before; }) && (Pump(0.3), true);
}

}  // namespace guitest
