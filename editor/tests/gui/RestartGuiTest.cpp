// The editor started and closed again as a person does it, several times
// over one settings folder: the real program in a process of its own,
// under a window manager (one is started when the X server has none), its
// windows found and measured through the X server, keys pressed through
// the X server's test extension. What is checked is what the next start
// shows: the placements saved and restored.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "XWindows.h"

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

std::vector<long> Cardinals(Window w, const char* name) { return xwin::Longs(g_display, w, name); }

std::string TitleOf(Window w) { return xwin::TitleOf(g_display, w); }

using xwin::RectText;

bool HasWindowManager() {
  return !Cardinals(DefaultRootWindow(g_display), "_NET_SUPPORTING_WM_CHECK").empty();
}

// Starts a program that ends with the test program, however that ends
// (the busy loops, the editors, a window manager it started), so that a
// test that dies leaves nothing running behind it.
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
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid > 0 ? pid : 0;
}

// Ends a program started above and waits for it.
void EndProcess(pid_t pid, int signal = SIGKILL) {
  if (pid <= 0) return;
  ::kill(pid, signal);
  int status;
  ::waitpid(pid, &status, 0);
}

// The viewable client windows of process `pid` (top-level windows of the
// window manager's frames), found by their _NET_WM_PID.
std::vector<Window> WindowsOf(Display* display, pid_t pid) {
  std::vector<Window> found;
  std::function<void(Window, int)> walk = [&](Window w, int depth) {
    const std::vector<long> owner = xwin::Longs(display, w, "_NET_WM_PID");
    if (!owner.empty() && owner[0] == pid) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) found.push_back(w);
      return;
    }
    if (depth > 3) return;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) walk(children[i], depth + 1);
    if (children != nullptr) XFree(children);
  };
  XSync(display, False);
  walk(DefaultRootWindow(display), 0);
  return found;
}
std::vector<Window> WindowsOf(pid_t pid) { return WindowsOf(g_display, pid); }

Window MainWindowOf(Display* display, pid_t pid) {
  for (Window w : WindowsOf(display, pid))
    if (xwin::TitleOf(display, w).find(" - Zelvane") != std::string::npos) return w;
  return 0;
}

// Where a client window is on the screen, and its size without the
// window manager's frame.
wxRect ClientRect(Window w) { return xwin::InsideRect(g_display, w).value_or(wxRect()); }

// The same with the window manager's frame around it.
wxRect OuterRect(Window w) { return xwin::ShownRect(g_display, w); }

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

// A run of the editor over the settings of `home`, on the X server of
// `display` (the tests' own unless told).
class CEditorRun {
 public:
  CEditorRun(const std::string& home, const std::vector<std::string>& args, std::vector<std::string> env = {},
             Display* display = nullptr)
      : m_display(display != nullptr ? display : g_display) {
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back(std::string("DISPLAY=") + DisplayString(m_display));
    std::vector<std::string> argv{std::string(std::getenv("ZV_BIN_DIR")) + "/zelvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = Spawn(argv, env);
  }
  ~CEditorRun() {
    if (m_pid > 0 && !Exited(0)) EndProcess(m_pid);
  }
  pid_t Pid() const { return m_pid; }
  Window WaitForMainWindow(double seconds = 60) {
    Window w = 0;
    WaitFor([&] { return (w = MainWindowOf(m_display, m_pid)) != 0 || Exited(0); }, seconds);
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
  // What became of the run, for the failures: its windows, or how it ended.
  std::string State() {
    std::ostringstream out;
    out << "editor " << m_pid;
    if (Exited(0)) {
      if (WIFEXITED(m_status)) out << " exited with " << WEXITSTATUS(m_status);
      else if (WIFSIGNALED(m_status)) out << " ended by signal " << WTERMSIG(m_status);
      return out.str();
    }
    out << " runs; its windows:";
    const std::vector<Window> windows = WindowsOf(m_display, m_pid);
    if (windows.empty()) out << " none shown";
    for (Window w : windows)
      out << " \"" << xwin::TitleOf(m_display, w) << "\" " << RectText(xwin::ShownRect(m_display, w)) << " (inside "
          << RectText(xwin::InsideRect(m_display, w)) << ")";
    return out.str();
  }

 private:
  Display* m_display;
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
// on a loaded desktop or a shared build machine. They end with the test
// program, however it ends.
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
// after the toolkit has given up waiting and shown the window. A keeper
// process lets it go on again when the test program ends, however it
// ends: it waits on a pipe that only the test program holds open, and is
// no child of the test program, so that it outlives whatever ends that.
class CWindowManagerHeld {
 public:
  CWindowManagerHeld() {
    const char* pid = std::getenv("ZV_WINDOW_MANAGER_PID");
    m_pid = pid != nullptr ? static_cast<pid_t>(std::atol(pid)) : g_windowManager;
    if (m_pid <= 0) return;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
      m_pid = 0;
      return;
    }
    const pid_t held = m_pid;
    const pid_t child = ::fork();
    if (child == 0) {
      // The keeper, a grandchild: only calls safe after fork from here.
      if (::fork() != 0) ::_exit(0);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0), ::dup2(devnull, 1), ::dup2(devnull, 2);
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != pipe[0]) ::close(fd);
      char c;
      while (::read(pipe[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::kill(held, SIGCONT);
      ::_exit(0);
    }
    ::close(pipe[0]);
    if (child > 0) {
      int status;
      ::waitpid(child, &status, 0);
      m_keeper = pipe[1];
    } else {
      ::close(pipe[1]);
    }
    ::kill(m_pid, SIGSTOP);
  }
  ~CWindowManagerHeld() { Release(); }
  void Release() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
    m_pid = 0;
    if (m_keeper >= 0) ::close(m_keeper);
    m_keeper = -1;
  }
  CWindowManagerHeld(const CWindowManagerHeld&) = delete;
  CWindowManagerHeld& operator=(const CWindowManagerHeld&) = delete;

 private:
  pid_t m_pid = 0;
  int m_keeper = -1;
};

// What a test saw, told with its failures: each step as it happened, and
// printed whole when the test failed, however it ended.
class CSeen {
 public:
  ~CSeen() {
    if (::testing::Test::HasFailure()) std::printf("What the test saw:\n%s", m_text.str().c_str());
    std::fflush(stdout);
  }
  template <class T>
  CSeen& operator<<(const T& v) {
    m_text << v;
    return *this;
  }
  // Ends a line with the time since the test began.
  void Line() {
    const double s = std::chrono::duration<double>(Clock::now() - m_start).count();
    m_text << " (at " << std::fixed << std::setprecision(1) << s << " s)\n";
    m_text.unsetf(std::ios::fixed);
  }

 private:
  std::ostringstream m_text;
  Clock::time_point m_start = Clock::now();
};

TEST_F(RestartGui, TheMainWindowComesBackExactlyAsItWasClosed) {
  const CMachineLoad load;
  CSeen seen;
  std::vector<wxRect> shown, saved;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("start " + std::to_string(run + 1));
    seen << "start " << run + 1 << ":";
    seen.Line();
    CWindowManagerHeld held;
    CEditorRun editor(m_home, {});
    // Past the second the toolkit waits for the window manager; once for
    // long, since the answer may come however late.
    const int heldFor = run == 1 ? 12 : 2;
    std::this_thread::sleep_for(std::chrono::seconds(heldFor));
    held.Release();
    seen << "  the window manager let go after " << heldFor << " s";
    seen.Line();
    const Window w = editor.WaitForMainWindow();
    ASSERT_NE(w, 0u) << "no main window within 60 s: " << editor.State();
    // The placement saved is shown, frame and all, however late the window
    // manager framed it: waited for, then held. The first start has none
    // and opens at the editor's own size.
    const std::string awaited = run == 0 ? "the editor's own size 1100x800" : "the placement saved " + RectText(saved.back());
    const bool came = run == 0 ? WaitFor([&] { return OuterRect(w).GetSize() == wxSize(1100, 800); }, 60)
                               : WaitFor([&] { return OuterRect(w) == saved.back(); }, 60);
    seen << "  waited for " << awaited << ": " << (came ? "shown" : "not shown within 60 s") << ", showing "
         << RectText(OuterRect(w)) << " (inside " << RectText(xwin::InsideRect(g_display, w)) << ")";
    seen.Line();
    shown.push_back(SettledRect(w));
    seen << "  settled at " << RectText(shown.back());
    seen.Line();
    ScreenshotOf(shown.back()).SaveFile(ShotPath("restart-" + std::to_string(run + 1) + ".png"), wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(came) << "waited 60 s for " << awaited << "; shown: " << RectText(OuterRect(w));
    // Whole on the screen, status bar included.
    EXPECT_TRUE(ScreenRect().Contains(shown.back())) << RectText(shown.back());
    ASSERT_TRUE(editor.CloseAndExit(w, 60)) << "not closed within 60 s: " << editor.State();
    auto settings = Settings(m_home);
    ASSERT_NE(settings, nullptr) << "no settings file was written";
    settings->SetPath("/Window");
    saved.emplace_back(SettingInt(settings.get(), "Left"), SettingInt(settings.get(), "Top"),
                       SettingInt(settings.get(), "Right") - SettingInt(settings.get(), "Left"),
                       SettingInt(settings.get(), "Bottom") - SettingInt(settings.get(), "Top"));
    seen << "  closed; saved " << RectText(saved.back());
    seen.Line();
    // What is saved is what the screen showed.
    EXPECT_EQ(saved.back(), shown.back());
    if (run > 0) {
      EXPECT_EQ(shown[run], saved[run - 1]) << "the window came back other than it was closed";
    }
  }
  for (size_t i = 0; i < shown.size(); ++i)
    std::printf("start %zu: shown %s saved %s\n", i + 1, RectText(shown[i]).c_str(), RectText(saved[i]).c_str());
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

// An X server of the test's own (Xvfb, the size of the tests' one),
// ended with the test program however that ends.
class CPrivateXServer {
 public:
  CPrivateXServer() {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    // The server writes its display number to the descriptor it is given.
    m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {});
    ::close(pipe[1]);
    std::string number;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (number.empty()) return;
    m_name = ":" + number;
    m_display = XOpenDisplay(m_name.c_str());
  }
  ~CPrivateXServer() {
    if (m_display != nullptr) XCloseDisplay(m_display);
    EndProcess(m_pid, SIGTERM);
  }
  CPrivateXServer(const CPrivateXServer&) = delete;
  CPrivateXServer& operator=(const CPrivateXServer&) = delete;
  Display* Connection() const { return m_display; }
  const std::string& Name() const { return m_name; }

 private:
  pid_t m_pid = 0;
  std::string m_name;
  Display* m_display = nullptr;
};

// A window manager that says it tells the frames of windows and never
// tells one: a window restored from the settings goes where it was, and
// a few seconds on, what the user does with it counts again. Where the
// user moved it is what is saved.
TEST_F(RestartGui, UnderAWindowManagerThatNeverTellsTheFrameTheUsersMoveIsSaved) {
  CPrivateXServer x;
  ASSERT_NE(x.Connection(), nullptr) << "no X server of the test's own (Xvfb)";
  Display* d = x.Connection();
  const pid_t wm = Spawn({ZV_FRAMELESS_WM}, {"DISPLAY=" + x.Name()});
  ASSERT_GT(wm, 0);
  const Window root = DefaultRootWindow(d);
  ASSERT_TRUE(WaitFor([&] { return !xwin::Longs(d, root, "_NET_SUPPORTING_WM_CHECK").empty(); }, 30))
      << "the window manager stand-in did not start";
  CSeen seen;
  fs::create_directories(m_home + "/config/Corvantis Corporation");
  const wxRect restored(100, 80, 800, 600);
  {
    std::ofstream conf(m_home + "/config/Corvantis Corporation/Zelvane.conf");
    conf << "[Window]\nLeft=100\nTop=80\nRight=900\nBottom=680\nShow=1\n";
  }
  wxRect moved;
  {
    CEditorRun editor(m_home, {}, {}, d);
    const Window w = editor.WaitForMainWindow();
    ASSERT_NE(w, 0u) << "no main window within 60 s: " << editor.State();
    const auto mapped = Clock::now();
    auto inside = [&] { return xwin::InsideRect(d, w).value_or(wxRect()); };
    // There is no frame: the whole window is its inside.
    EXPECT_TRUE(WaitFor([&] { return inside() == restored; }, 60))
        << "waited 60 s for the placement saved, " << RectText(restored) << "; shown: " << RectText(inside());
    seen << "restored: shown " << RectText(inside());
    seen.Line();
    // Past the wait for a frame, the user moves the window (the window
    // manager does it for the user, as when its title bar is dragged).
    std::this_thread::sleep_until(mapped + std::chrono::seconds(8));
    moved = wxRect(wxPoint(300, 200), inside().GetSize());
    XMoveWindow(d, w, moved.x, moved.y);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return inside() == moved; }, 30))
        << "waited 30 s for the window moved to " << RectText(moved) << "; shown: " << RectText(inside());
    seen << "moved: shown " << RectText(inside());
    seen.Line();
    // Closed as the window manager closes a window.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &close);
    XSync(d, False);
    ASSERT_TRUE(editor.Exited(60)) << "not closed within 60 s: " << editor.State();
  }
  EndProcess(wm);
  auto settings = Settings(m_home);
  ASSERT_NE(settings, nullptr) << "no settings file was written";
  settings->SetPath("/Window");
  const wxRect saved(SettingInt(settings.get(), "Left"), SettingInt(settings.get(), "Top"),
                     SettingInt(settings.get(), "Right") - SettingInt(settings.get(), "Left"),
                     SettingInt(settings.get(), "Bottom") - SettingInt(settings.get(), "Top"));
  seen << "closed: saved " << RectText(saved);
  seen.Line();
  EXPECT_EQ(saved, moved) << "saved " << RectText(saved) << ", the window was moved to " << RectText(moved);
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
