// The editor started and closed again as a person does it, several times
// over one settings folder: the real program in a process of its own,
// under a window manager (one is started when the X server has none), its
// windows found and measured through the X server, keys pressed through
// the X server's test extension. What is checked is what the next start
// shows: the placements saved and restored.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>

#include "editor/wx/WxSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace fs = std::filesystem;

// Readable in the failures.
void PrintTo(const wxRect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }
void PrintTo(const wxSize& s, std::ostream* os) { *os << s.x << "x" << s.y; }

namespace {

using Clock = std::chrono::steady_clock;

Display* g_display = nullptr;
pid_t g_windowManager = 0;

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

Atom AtomOf(const char* name) { return XInternAtom(g_display, name, False); }

// A CARDINAL list property of a window; empty when it has none.
std::vector<long> Cardinals(Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(g_display, w, AtomOf(name), 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    values.assign(v, v + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

std::string TitleOf(Window w) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(g_display, w, AtomOf("_NET_WM_NAME"), 0, 1024, False, AtomOf("UTF8_STRING"), &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return title;
}

bool HasWindowManager() {
  return !Cardinals(DefaultRootWindow(g_display), "_NET_SUPPORTING_WM_CHECK").empty();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& e : extraEnv) {
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& x) { return x.compare(0, key.size(), key) == 0; });
    env.push_back(e);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
  return pid;
}

// The viewable client windows of process `pid` (top-level windows of the
// window manager's frames), found by their _NET_WM_PID.
std::vector<Window> WindowsOf(pid_t pid) {
  std::vector<Window> found;
  std::function<void(Window, int)> walk = [&](Window w, int depth) {
    const std::vector<long> owner = Cardinals(w, "_NET_WM_PID");
    if (!owner.empty() && owner[0] == pid) {
      XWindowAttributes a;
      if (XGetWindowAttributes(g_display, w, &a) && a.map_state == IsViewable) found.push_back(w);
      return;
    }
    if (depth > 3) return;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(g_display, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) walk(children[i], depth + 1);
    if (children != nullptr) XFree(children);
  };
  XSync(g_display, False);
  walk(DefaultRootWindow(g_display), 0);
  return found;
}

Window MainWindowOf(pid_t pid) {
  for (Window w : WindowsOf(pid))
    if (TitleOf(w).find(" - Zelvane") != std::string::npos) return w;
  return 0;
}

// Where a client window is on the screen, and its size without the
// window manager's frame.
wxRect ClientRect(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(g_display, w, &a)) return wxRect();
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(g_display, w, DefaultRootWindow(g_display), 0, 0, &x, &y, &child);
  return wxRect(x, y, a.width, a.height);
}

// The same with the window manager's frame around it.
wxRect OuterRect(Window w) {
  wxRect r = ClientRect(w);
  const std::vector<long> e = Cardinals(w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (e.size() == 4) r = wxRect(r.x - e[0], r.y - e[2], r.width + e[0] + e[1], r.height + e[2] + e[3]);
  return r;
}

// Waits until the window has kept its place and size for a while: the
// window manager and the program have done their layout.
wxRect SettledRect(Window w) {
  wxRect last = OuterRect(w);
  int stable = 0;
  for (int i = 0; i < 100 && stable < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const wxRect now = OuterRect(w);
    stable = now == last ? stable + 1 : 0;
    last = now;
  }
  return last;
}

wxImage ScreenshotOf(const wxRect& r) {
  wxImage image(r.width, r.height);
  XImage* x = XGetImage(g_display, DefaultRootWindow(g_display), r.x, r.y, static_cast<unsigned>(r.width),
                        static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (x == nullptr) return image;
  for (int y = 0; y < r.height; ++y)
    for (int xx = 0; xx < r.width; ++xx) {
      const unsigned long p = XGetPixel(x, xx, y);
      image.SetRGB(xx, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
  XDestroyImage(x);
  return image;
}

std::string ShotPath(const std::string& name) {
  const fs::path dir = fs::path(ZV_SHOT_DIR);
  fs::create_directories(dir);
  return (dir / name).string();
}

wxRect ScreenRect() {
  return wxRect(0, 0, DisplayWidth(g_display, DefaultScreen(g_display)),
                DisplayHeight(g_display, DefaultScreen(g_display)));
}

// Gives `w` the keyboard focus and waits until the X server has it there,
// so that the keys pressed next reach it.
bool FocusOn(Window w) {
  return WaitFor([&] {
    XSetInputFocus(g_display, w, RevertToParent, CurrentTime);
    XSync(g_display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g_display, &focus, &revert);
    return focus == w;
  }, 30);
}

// A run of the editor over the settings of `home`.
class CEditorRun {
 public:
  CEditorRun(const std::string& home, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    std::vector<std::string> argv{std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = Spawn(argv, env);
  }
  ~CEditorRun() {
    if (m_pid > 0 && !Exited(0)) {
      ::kill(m_pid, SIGKILL);
      int status;
      ::waitpid(m_pid, &status, 0);
    }
  }
  pid_t Pid() const { return m_pid; }
  Window WaitForMainWindow() {
    Window w = 0;
    WaitFor([&] { return (w = MainWindowOf(m_pid)) != 0 || Exited(0); }, 60);
    return w;
  }
  // Closed as a person closes it: Alt+F4 to the window manager.
  void Close(Window w) {
    FocusOn(w);
    wxUIActionSimulator keys;
    keys.Char(WXK_F4, wxMOD_ALT);
  }
  // Closes it and waits for the end. On a loaded machine the first keys
  // may reach the window before it takes them (the splash still up, the
  // focus not yet moved), so a person presses them again.
  bool CloseAndExit(Window w, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      Close(w);
      if (Exited(4)) return true;
    } while (std::chrono::steady_clock::now() < end);
    return Exited(0);
  }
  // TRUE once the process has ended, within `seconds`.
  bool Exited(double seconds) {
    if (m_exited) return true;
    return WaitFor([&] {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        m_status = status;
      }
      return m_exited;
    }, seconds);
  }
  int ExitStatus() const { return m_status; }

 private:
  pid_t m_pid = 0;
  bool m_exited = false;
  int m_status = 0;
};

// The settings file as the editor left it.
std::unique_ptr<wxFileConfig> Settings(const std::string& home) {
  const std::string path = home + "/config/Corvantis Corporation/Zelvane.conf";
  if (!fs::exists(path)) return nullptr;
  wxFileInputStream in(path);
  return std::make_unique<wxFileConfig>(in);
}

long SettingInt(wxFileConfig* c, const char* key, long otherwise = -1) {
  long v = otherwise;
  if (c != nullptr) c->Read(key, &v);
  return v;
}

class RestartGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_display, nullptr);
    // Placements differ with and without the window manager's frames:
    // measure them as people meet them.
    if (!HasWindowManager()) {
      g_windowManager = Spawn({"openbox"}, {});
      ASSERT_GT(g_windowManager, 0) << "no window manager, and openbox could not be started";
      ASSERT_TRUE(WaitFor(HasWindowManager, 10));
    }
  }
  static void TearDownTestSuite() {
    if (g_windowManager > 0) {
      ::kill(g_windowManager, SIGTERM);
      int status;
      ::waitpid(g_windowManager, &status, 0);
    }
    XCloseDisplay(g_display);
  }

 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zvrestartXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_home = tmpl;
  }
  void TearDown() override { fs::remove_all(m_home); }
  std::string m_home;
};

}  // namespace

// A machine busy with other work while the editor starts: four busy
// processes a core, so that the window manager answers late, as it does
// on a loaded desktop or a shared build machine.
class CMachineLoad {
 public:
  CMachineLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < 4 * cores; ++i)
      if (const pid_t pid = Spawn({"sh", "-c", "while :; do :; done"}, {}); pid > 0) m_pids.push_back(pid);
  }
  ~CMachineLoad() {
    for (pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (pid_t pid : m_pids) {
      int status;
      ::waitpid(pid, &status, 0);
    }
  }
  CMachineLoad(const CMachineLoad&) = delete;
  CMachineLoad& operator=(const CMachineLoad&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

// The window manager held still while the editor starts, as a busy
// machine holds it: the toolkit's question for its frame is answered only
// after the toolkit has given up waiting and shown the window.
class CWindowManagerHeld {
 public:
  CWindowManagerHeld() {
    const char* pid = std::getenv("ZV_WINDOW_MANAGER_PID");
    m_pid = pid != nullptr ? static_cast<pid_t>(std::atol(pid)) : g_windowManager;
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
  }
  ~CWindowManagerHeld() { Release(); }
  void Release() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
    m_pid = 0;
  }
  CWindowManagerHeld(const CWindowManagerHeld&) = delete;
  CWindowManagerHeld& operator=(const CWindowManagerHeld&) = delete;

 private:
  pid_t m_pid = 0;
};

TEST_F(RestartGui, TheMainWindowComesBackExactlyAsItWasClosed) {
  const CMachineLoad load;
  std::vector<wxRect> shown, saved;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("start " + std::to_string(run + 1));
    CWindowManagerHeld held;
    CEditorRun editor(m_home, {});
    // Past the second the toolkit waits for the window manager; once for
    // long, since the answer may come however late.
    std::this_thread::sleep_for(std::chrono::seconds(run == 1 ? 12 : 2));
    held.Release();
    const Window w = editor.WaitForMainWindow();
    ASSERT_NE(w, 0u);
    // The placement saved is shown, frame and all, however late the window
    // manager framed the window: waited for, then held. The first start
    // has none and opens at the editor's own size.
    if (run == 0)
      WaitFor([&] { return OuterRect(w).GetSize() == wxSize(1100, 800); }, 60);
    else
      WaitFor([&] { return OuterRect(w) == saved.back(); }, 60);
    shown.push_back(SettledRect(w));
    ScreenshotOf(shown.back()).SaveFile(ShotPath("restart-" + std::to_string(run + 1) + ".png"), wxBITMAP_TYPE_PNG);
    // Whole on the screen, status bar included.
    EXPECT_TRUE(ScreenRect().Contains(shown.back())) << shown.back().x << "," << shown.back().y << " "
                                                       << shown.back().width << "x" << shown.back().height;
    ASSERT_TRUE(editor.CloseAndExit(w, 60));
    auto settings = Settings(m_home);
    ASSERT_NE(settings, nullptr);
    settings->SetPath("/Window");
    saved.emplace_back(SettingInt(settings.get(), "Left"), SettingInt(settings.get(), "Top"),
                       SettingInt(settings.get(), "Right") - SettingInt(settings.get(), "Left"),
                       SettingInt(settings.get(), "Bottom") - SettingInt(settings.get(), "Top"));
    // What is saved is what the screen showed.
    EXPECT_EQ(saved.back(), shown.back());
    if (run > 0) {
      EXPECT_EQ(shown[run], saved[run - 1]) << "the window came back other than it was closed";
    }
  }
  for (size_t i = 0; i < shown.size(); ++i)
    std::printf("start %zu: shown %d,%d %dx%d saved %d,%d %dx%d\n", i + 1, shown[i].x, shown[i].y, shown[i].width,
                shown[i].height, saved[i].x, saved[i].y, saved[i].width, saved[i].height);
}

// The dialog a run shows besides its main window (a message box), once
// it is up.
Window WaitForDialog(CEditorRun& editor, double seconds) {
  Window dialog = 0;
  WaitFor([&] {
    for (Window w : WindowsOf(editor.Pid()))
      if (TitleOf(w).find(" - Zelvane") == std::string::npos) dialog = w;
    return dialog != 0 || editor.Exited(0);
  }, seconds);
  return dialog;
}

TEST_F(RestartGui, AnEmptyFileOnTheCommandLineIsToldToBeEmptyAndLeavesNoSpeck) {
  const std::string empty = m_home + "/empty.stl";
  std::ofstream(empty).close();
  {
    CEditorRun editor(m_home, {empty});
    // Not a silent end: a message box comes up.
    const Window box = WaitForDialog(editor, 60);
    ASSERT_NE(box, 0u) << "the editor ended without a word";
    const wxRect r = SettledRect(box);
    ScreenshotOf(r).SaveFile(ShotPath("empty-file-message.png"), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(TitleOf(box), "Zelvane");
    // Answered as a person does, it ends the failed start.
    ASSERT_TRUE(FocusOn(box));
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(editor.Exited(30));
    // A start that failed is no success to whoever started it.
    EXPECT_TRUE(WIFEXITED(editor.ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(editor.ExitStatus()), 1);
  }
  // Whatever was saved is a placement to come back to.
  auto settings = Settings(m_home);
  if (settings == nullptr) return;
  settings->SetPath("/Window");
  if (SettingInt(settings.get(), "Left") != -1) {
    EXPECT_GE(SettingInt(settings.get(), "Right") - SettingInt(settings.get(), "Left"), 400);
    EXPECT_GE(SettingInt(settings.get(), "Bottom") - SettingInt(settings.get(), "Top"), 300);
  }
  settings->SetPath("/ObjList");
  EXPECT_FALSE(settings->HasEntry("Placement")) << "the object list was never shown";
}

// The object list's placement as the editor keeps it: the 44-byte record
// (length, flags, shown, two points, the whole window's rectangle).
void WriteObjListPlacement(const std::string& home, const wxRect& r, bool shown) {
  const std::string path = home + "/config/Corvantis Corporation/Zelvane.conf";
  fs::create_directories(fs::path(path).parent_path());
  if (!fs::exists(path)) std::ofstream(path).close();
  std::vector<uint8_t> record(44, 0);
  auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) record[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put(0, 44);
  put(8, shown ? 1 : 0);
  put(28, r.x), put(32, r.y), put(36, r.x + r.width), put(40, r.y + r.height);
  wxFileInputStream in(Wx(path));
  wxFileConfig conf(in);
  wxMemoryBuffer bytes;
  bytes.AppendData(record.data(), record.size());
  conf.Write("/ObjList/Placement", bytes);
  wxFileOutputStream out(Wx(path));
  conf.Save(out);
}

// The rectangle of the object list's record, as the editor saved it.
wxRect ObjListPlacement(const std::string& home) {
  auto settings = Settings(home);
  wxMemoryBuffer bytes;
  if (settings == nullptr || !settings->Read("/ObjList/Placement", &bytes) || bytes.GetDataLen() != 44) return wxRect();
  const auto* b = static_cast<const uint8_t*>(bytes.GetData());
  auto get = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    return static_cast<int32_t>(v);
  };
  return wxRect(wxPoint(get(28), get(32)), wxPoint(get(36) - 1, get(40) - 1));
}

// The editor's window other than its main window, once it is up.
Window OtherWindowOf(CEditorRun& editor, Window main, double seconds) {
  Window other = 0;
  WaitFor([&] {
    for (Window x : WindowsOf(editor.Pid()))
      if (x != main) other = x;
    return other != 0;
  }, seconds);
  return other;
}

TEST_F(RestartGui, PlacementsOffTheScreenOrTooSmallComeBackWholeOnTheScreen) {
  // Settings as a damaged or foreign file may have them: the main window
  // a speck far off the screen, the object list shown as a speck off it.
  fs::create_directories(m_home + "/config/Corvantis Corporation");
  {
    std::ofstream conf(m_home + "/config/Corvantis Corporation/Zelvane.conf");
    conf << "[Window]\nLeft=-5000\nTop=9000\nRight=-4990\nBottom=9004\nShow=1\n";
  }
  WriteObjListPlacement(m_home, wxRect(9000, 9000, 4, 3), true);
  CEditorRun editor(m_home, {});
  const Window w = editor.WaitForMainWindow();
  ASSERT_NE(w, 0u);
  // Waited for as long as a loaded machine takes to place them.
  auto whole = [](Window x, int width, int height) {
    const wxRect r = OuterRect(x);
    return ScreenRect().Contains(r) && r.width >= width && r.height >= height;
  };
  EXPECT_TRUE(WaitFor([&] { return whole(w, 400, 300); }, 60))
      << OuterRect(w).x << "," << OuterRect(w).y << " " << OuterRect(w).width << "x" << OuterRect(w).height;
  const Window list = OtherWindowOf(editor, w, 60);
  ASSERT_NE(list, 0u) << "the object list saved as shown is not shown";
  // (The least size is the whole window's, as it is saved.)
  EXPECT_TRUE(WaitFor([&] { return whole(list, 150, 150); }, 60))
      << OuterRect(list).x << "," << OuterRect(list).y << " " << OuterRect(list).width << "x" << OuterRect(list).height;
  ScreenshotOf(ScreenRect()).SaveFile(ShotPath("placements-restored.png"), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(editor.CloseAndExit(w, 30));
}

TEST_F(RestartGui, TheObjectListComesBackWhereItWasMoved) {
  WriteObjListPlacement(m_home, wxRect(800, 300, 260, 400), true);
  wxRect moved;
  {
    CEditorRun editor(m_home, {});
    const Window w = editor.WaitForMainWindow();
    ASSERT_NE(w, 0u);
    const Window list = OtherWindowOf(editor, w, 60);
    ASSERT_NE(list, 0u) << "the object list saved as shown is not shown";
    EXPECT_TRUE(WaitFor([&] { return OuterRect(list) == wxRect(800, 300, 260, 400); }, 60))
        << "shown at " << OuterRect(list).x << "," << OuterRect(list).y << " " << OuterRect(list).width << "x"
        << OuterRect(list).height;
    // Moved by its title bar, as a person moves it.
    const wxRect from = SettledRect(list);
    const wxPoint grip(from.x + from.width / 2, ClientRect(list).y - 6);
    auto moveTo = [](const wxPoint& p) {
      XTestFakeMotionEvent(g_display, -1, p.x, p.y, CurrentTime);
      XSync(g_display, False);
    };
    moveTo(grip);
    XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
    for (int step = 1; step <= 10; ++step) {
      moveTo(grip + wxPoint(12 * step, 8 * step));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
    XSync(g_display, False);
    ASSERT_TRUE(WaitFor([&] { return OuterRect(list).GetPosition() == from.GetPosition() + wxPoint(120, 80); }, 30))
        << "the window manager did not move the list: " << OuterRect(list).x << "," << OuterRect(list).y;
    moved = SettledRect(list);
    ASSERT_TRUE(editor.CloseAndExit(w, 60));
  }
  EXPECT_EQ(ObjListPlacement(m_home), moved);
  CEditorRun editor(m_home, {});
  const Window w = editor.WaitForMainWindow();
  ASSERT_NE(w, 0u);
  const Window list = OtherWindowOf(editor, w, 60);
  ASSERT_NE(list, 0u);
  EXPECT_TRUE(WaitFor([&] { return OuterRect(list) == moved; }, 60))
      << "shown at " << OuterRect(list).x << "," << OuterRect(list).y << " " << OuterRect(list).width << "x"
      << OuterRect(list).height;
  ScreenshotOf(ScreenRect()).SaveFile(ShotPath("object-list-restored.png"), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(editor.CloseAndExit(w, 60));
  EXPECT_EQ(ObjListPlacement(m_home), moved);
}

TEST_F(RestartGui, TheLanguageNamedInTheEnvironmentIsUsedByTheEditorStartedDirectly) {
  CEditorRun editor(m_home, {}, {"ZV_LANG=de"});
  const Window w = editor.WaitForMainWindow();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(TitleOf(w), "Unbenannt - Zelvane");
  ScreenshotOf(SettledRect(w)).SaveFile(ShotPath("german.png"), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(editor.CloseAndExit(w, 30));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The toolkit for the X server's test extension and the pictures.
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  static char name[] = "restart_gui_tests";
  char* wxArgv[] = {name, nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) return 1;
  wxInitAllImageHandlers();
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
