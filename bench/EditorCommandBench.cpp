// The editor's commands on scan-sized models, each as the editor runs it,
// beside the same work on a document without a window, and the stretches
// in which the window could not repaint.
//
// The real application runs in a process of this program (it needs an X
// server: tools/xvfb-session). On one document, in this order: Open
// (through the recent-file list, as File > 1 opens a file), Select All,
// Smooth, Reduce Polygons to 50% (its dialog answered), Cut (Edit > Cut:
// the plane it makes through the model's middle, the panel's Run pressed),
// Undo, Redo, Save As .zvx (its file dialog answered). Each is timed from
// the command sent (Reduce: from its dialog's OK) until the work has
// ended, the view has shown the frame the change asked for and no event
// waits. Then, in a process of its own, the same operations on a document
// that has no view and the silent progress, through the document's own
// interfaces (the file binding, the edit operations, the undo manager):
// the "core" time. The table gives the medians of the rounds and
// editor/core, with the load average.
//
// Repaint gaps: a high-priority timer of the main loop notes every 5 ms
// when the loop turned; the longest span without a turn is the longest
// time the window could neither repaint nor hear its Cancel. Meanwhile a
// watcher thread takes the user-interface thread's call stack every 10 ms
// (a signal and backtrace). In the last round each command's time is told
// by where the thread was (read, weld, display buffers, display-list
// compile, frame draw, command states, the work itself, ...), and so is
// each gap over 250 ms, with the functions most seen and the texts the
// status bar showed (as it was painted) through the gap; then the saved
// model is left alone for a few seconds, the pointer over the menu bar
// and then over the view.
//
// Memory: before each command the system's high-water mark is reset; after
// it the peak (the mark) and the resident memory are told beside the
// model's own lower bound (positions, facet normals and indices), with
// every owner's share at the end and at the highest resident memory seen
// (a watcher thread reads it every 5 ms): the entity pools (what they hold
// from the system, and of it what live entities fill), the display buffers'
// blocks, the display lists (the heap's growth while each live list was
// recorded), the algorithms' scratch arrays, the heap's own (in use less
// the display's, and kept free: malloc's free bytes, resident or not), and
// the undo cells' data in memory beside their temporary files. With
// --cycles, Open, Select All, Smooth, Undo and Close (File > New) run that
// many times in one editor, with the resident memory after each.
//
// After Save, the editor is left alone as a user's pause leaves it (the
// loop waiting for events, no input) until the free heap has gone back
// to the system, and the owners are told again: what a user sees once the
// work has ended. With --pauses, the same pause comes before every
// command, so that each pays what the hand-back before it costs.
//
//   tools/xvfb-session build/bench/zv_bench_editor_commands [options]
//     --size 1m|3m|all|N   the 1M (708 x 708 points), the 3M (1226 x 1226)
//                          height field, both (all, the default), or N x N
//     --rounds R           rounds of the whole sequence (3), medians shown
//     --engine opengl|software   the "GL" preference (opengl, its default)
//     --models DIR         where the height fields are written (a temporary
//                          folder by default, removed at the end)
//     --gaps all           the account of every command's long gaps (by
//                          default Open, Smooth and Reduce)
//     --stacks             a few call stacks of each long gap as well
//     --cycles N           then the Open-Smooth-Undo-Close sequence N times
//                          in one editor (with --cycles-only, that alone)
//     --pauses             a user's pause (past the idle hand-back of the
//                          heap) before each command
//     --peer PATH          another build of this benchmark (e.g. of an
//                          earlier commit): each round runs its editor side
//                          right beside this one's, and the tables set the
//                          two side by side

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <GL/gl.h>

#include "BenchPeers.h"
#include "EditorInProcess.h"
#include "HeightField.h"
#include "base/Progress.h"
#include "base/testsupport/TestPreferences.h"
#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/OutsideLibraries.h"
#include "document/ObjManager.h"
#include "document/UndoMgr.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/ProgressUI.h"
#include "editor/wx/ViewCommands.h"
#include "editor/wx/WxSupport.h"
#include "glview/ViewBlock.h"
#include "mesh/3DObject.h"
#include "mesh/AlgoHelpers.h"
#include "mesh/Facet.h"
#include "mesh/NurbsObject.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "platform/Messages.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

// ---------------------------------------------------------------------------
// The display lists' memory: the editor's calls to record and delete lists
// come here first (this program's definitions take the place of the
// library's), and each live list is counted with the heap's growth while
// it was recorded.

namespace listbytes {

std::mutex g_mutex;
std::map<GLuint, int64_t> g_bytes;
std::atomic<int64_t> g_total{0};
GLuint g_recording = 0;
int64_t g_before = 0;

int64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace listbytes

extern "C" void glNewList(GLuint list, GLenum mode) {
  static const auto real = listbytes::Real<void (*)(GLuint, GLenum)>("glNewList");
  listbytes::g_recording = list;
  listbytes::g_before = listbytes::HeapInUse();
  real(list, mode);
}

extern "C" void glEndList() {
  static const auto real = listbytes::Real<void (*)()>("glEndList");
  real();
  // A list recorded again gives up what it held while it is recorded.
  const int64_t grown = listbytes::HeapInUse() - listbytes::g_before;
  std::lock_guard<std::mutex> lock(listbytes::g_mutex);
  int64_t& bytes = listbytes::g_bytes[listbytes::g_recording];
  const int64_t now = std::max<int64_t>(0, bytes + grown);
  listbytes::g_total += now - bytes;
  bytes = now;
}

extern "C" void glDeleteLists(GLuint list, GLsizei range) {
  static const auto real = listbytes::Real<void (*)(GLuint, GLsizei)>("glDeleteLists");
  real(list, range);
  std::lock_guard<std::mutex> lock(listbytes::g_mutex);
  for (GLsizei i = 0; i < range; ++i) {
    const auto it = listbytes::g_bytes.find(list + static_cast<GLuint>(i));
    if (it == listbytes::g_bytes.end()) continue;
    listbytes::g_total -= it->second;
    listbytes::g_bytes.erase(it);
  }
}

namespace {

namespace fs = std::filesystem;

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}
double Sec(int64_t ns) { return static_cast<double>(ns) * 1e-9; }

// The long stretches: those the window must not go unpainted for.
constexpr int64_t kLongGapNs = 250'000'000;

// The count of whole-vertex-list walks made to answer whether any area is
// selected, where the model keeps one; -1 where it does not.
template <class Object>
long AreaScanCount() {
  if constexpr (requires { Object::GetAreaScanCount(); })
    return static_cast<long>(Object::GetAreaScanCount());
  else
    return -1;
}

// ---------------------------------------------------------------------------
// The main loop's turns and the user-interface thread's call stacks

// When the main loop turned (a timer of its own, at high priority, every
// 5 ms), and the status bar's text from each change on: what the window
// could show.
struct tagLOOP_TURNS {
  bool on = false;
  std::vector<int64_t> at;
  std::vector<std::pair<int64_t, std::string>> status;
};
tagLOOP_TURNS g_turns;

std::string StatusText() {
  CMainFrame* frame = wxGetApp().GetMainFrame();
  wxStatusBar* bar = frame != nullptr ? frame->GetStatusBar() : nullptr;
  return bar != nullptr ? Std(bar->GetStatusText(0)) : std::string();
}

void NoteStatusText(int64_t now) {
  std::string text = StatusText();
  if (g_turns.status.empty() || g_turns.status.back().second != text) g_turns.status.emplace_back(now, std::move(text));
}

// The status bar's text as it is painted, also where the loop does not
// turn (a text set and painted at once before a long frame).
class CStatusPaints : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    if (g_turns.on && event.GetEventType() == wxEVT_PAINT) {
      CMainFrame* frame = wxGetApp().GetMainFrame();
      if (frame != nullptr && event.GetEventObject() == frame->GetStatusBar()) NoteStatusText(NowNs());
    }
    return Event_Skip;
  }
};
CStatusPaints g_statusPaints;

gboolean OnLoopTurn(gpointer);

// The timer is taken away while the editor is left alone: its own wakes
// are no work of the editor's.
guint g_turnSource = 0;
void WatchLoopTurns(bool watch) {
  if (watch && g_turnSource == 0) {
    g_turnSource = g_timeout_add_full(G_PRIORITY_HIGH, 5, OnLoopTurn, nullptr, nullptr);
    wxEvtHandler::AddFilter(&g_statusPaints);
  }
  if (!watch && g_turnSource != 0) {
    g_source_remove(g_turnSource);
    g_turnSource = 0;
    wxEvtHandler::RemoveFilter(&g_statusPaints);
  }
}

gboolean OnLoopTurn(gpointer) {
  if (!g_turns.on) return G_SOURCE_CONTINUE;
  const int64_t now = NowNs();
  g_turns.at.push_back(now);
  NoteStatusText(now);
  return G_SOURCE_CONTINUE;
}

// The idle passes the toolkit made (each asks the state of every shown
// command).
long g_idlePasses = 0;

constexpr int kStackDepth = 100;
struct tagSAMPLE {
  int64_t ns = 0;
  void* pc = nullptr;  // where the thread was interrupted
  int depth = 0;
  bool drawing = false;     // the view was drawing a frame
  bool inProgress = false;  // a progress (with its Cancel) was up
  void* frames[kStackDepth];
};
// Room for ten minutes of samples, mapped once before the watcher starts
// and left untouched until written: only what a command's samples take is
// resident, not counted as the editor's memory.
class CSampleStore {
 public:
  static constexpr size_t kCount = 60000;
  void Map() {
    if (m_samples != nullptr) return;
    void* p = ::mmap(nullptr, kCount * sizeof(tagSAMPLE), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) m_samples = static_cast<tagSAMPLE*>(p);
  }
  size_t size() const { return m_samples != nullptr ? kCount : 0; }
  tagSAMPLE& operator[](size_t i) { return m_samples[i]; }

 private:
  tagSAMPLE* m_samples = nullptr;
};
CSampleStore g_samples;
std::atomic<int> g_sampleCount{0};
std::atomic<bool> g_sampling{false};
CZelvaneView* volatile g_sampledView = nullptr;

// Runs on the user-interface thread, which it interrupted.
void OnSampleSignal(int, siginfo_t*, void* context) {
  const int saved = errno;
  const int i = g_sampleCount.fetch_add(1, std::memory_order_relaxed);
  if (i < static_cast<int>(g_samples.size())) {
    tagSAMPLE& s = g_samples[static_cast<size_t>(i)];
    s.ns = NowNs();
    s.pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    CZelvaneView* view = g_sampledView;
    s.drawing = view != nullptr && view->IsDrawing();
    s.inProgress = g_bInProgress > 0;
    s.depth = backtrace(s.frames, kStackDepth);
  }
  errno = saved;
}

// Takes the user-interface thread's stack every 10 ms while sampling is on.
class CStackWatcher {
 public:
  void Start() {
    g_samples.Map();
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before any signal needs it
    struct sigaction action {};
    action.sa_sigaction = OnSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, nullptr);
    const pthread_t ui = pthread_self();
    m_thread = std::thread([this, ui] {
      while (!m_stop.load()) {
        if (g_sampling.load()) pthread_kill(ui, SIGPROF);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};

// A sample kept: when (from the command's start), the view's and the
// progress's state, and the interrupted place followed by the return
// addresses of its callers (each less one: the call, not what follows it).
struct tagSTACK {
  int64_t ns = 0;
  bool drawing = false;
  bool inProgress = false;
  std::vector<void*> addresses;
};

tagSTACK StackOf(const tagSAMPLE& s, int64_t start) {
  tagSTACK out;
  out.ns = s.ns - start;
  out.drawing = s.drawing;
  out.inProgress = s.inProgress;
  out.addresses.push_back(s.pc);
  int from = -1;
  for (int i = 0; i < s.depth && from < 0; ++i)
    if (s.frames[i] == s.pc) from = i;
  for (int i = from < 0 ? s.depth : from + 1; i < s.depth; ++i)
    out.addresses.push_back(static_cast<char*>(s.frames[i]) - 1);
  return out;
}

// ---------------------------------------------------------------------------
// Where a sample was: functions of this program by its symbol and line
// tables (inlined calls included), of libraries by their exported names.

class CSymbols {
 public:
  // The names of the frames of `s`, innermost first; a frame in this
  // program may give several (the calls inlined there).
  struct tagFRAME {
    std::string name;
    bool ours = false;  // in this program
  };
  std::vector<tagFRAME> Frames(const tagSTACK& s) const {
    std::vector<tagFRAME> out;
    for (void* a : s.addresses) {
      auto it = m_names.find(a);
      if (it == m_names.end()) continue;
      for (const tagFRAME& f : it->second) out.push_back(f);
    }
    return out;
  }

  // Looks up every frame of the samples (once per address).
  void Resolve(const std::vector<const tagSTACK*>& stacks) {
    std::vector<void*> ours;
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&NowNs), &self);
    for (const tagSTACK* s : stacks)
      for (void* a : s->addresses) {
        if (m_names.count(a) != 0) continue;
        Dl_info info{};
        if (dladdr(a, &info) == 0 || info.dli_fname == nullptr) {
          m_names[a] = {{"[generated code]", false}};
        } else if (info.dli_fbase == self.dli_fbase) {
          m_names[a] = {};
          ours.push_back(a);
        } else {
          std::string name = info.dli_sname != nullptr ? Demangle(info.dli_sname) : std::string("?");
          m_names[a] = {{name + " [" + fs::path(info.dli_fname).filename().string() + "]", false}};
        }
      }
    if (ours.empty()) return;
    // addr2line reads the program's own tables: local and inlined
    // functions too, which the exported names do not have.
    char list[] = "/tmp/zv_bench_addrXXXXXX";
    const int fd = mkstemp(list);
    if (fd < 0) return;
    {
      FILE* out = fdopen(fd, "w");
      for (void* a : ours)
        std::fprintf(out, "0x%lx\n", static_cast<unsigned long>(static_cast<char*>(a) - static_cast<char*>(self.dli_fbase)));
      std::fclose(out);
    }
    const std::string command = "addr2line -a -f -C -i -e /proc/" + std::to_string(getpid()) + "/exe < " + list;
    FILE* in = popen(command.c_str(), "r");
    if (in != nullptr) {
      char line[8192];
      size_t index = 0;
      std::vector<tagFRAME>* current = nullptr;
      bool nameNext = false;
      while (std::fgets(line, sizeof line, in) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.rfind("0x", 0) == 0) {
          current = index < ours.size() ? &m_names[ours[index++]] : nullptr;
          nameNext = true;
          continue;
        }
        if (current != nullptr && nameNext) current->push_back({text == "??" ? std::string("?") : text, true});
        nameNext = !nameNext;
      }
      pclose(in);
    }
    unlink(list);
  }

 private:
  static std::string Demangle(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return out;
  }

  std::map<void*, std::vector<tagFRAME>> m_names;
};

// The stages a sample is told by, in the order they are tried: the first
// whose name is anywhere on the sample's stack decides (the update
// of the commands' states inside a progress's pump inside the display's
// build is the states; the display's build after an undo is the build).
struct tagSTAGE {
  const char* label;
  std::vector<const char*> names;
};
const std::vector<tagSTAGE>& Stages() {
  static const std::vector<tagSTAGE> stages = {
      {"command states (update UI)",
       {"HasSelectedArea", "IsAnyAreaSelected", "FillDocumentState", "IsModeEnabled", "CViewCommands::OnUpdate",
        "UpdateWindowUI"}},
      {"heap handed back", {"ReturnFreeHeap", "malloc_trim"}},
      {"display-list compile", {"OpenGLDrawEngine::Compile"}},
      {"frame draw", {"C3DGLView::DrawFrame", "C3DGLView::OnDraw", "C3DGLView::OnDrawComplete"}},
      {"display-buffer build",
       {"CreateVertexBuffers", "RecreateVertexBuffers", "CreateMissingVertexBuffers", "RemoveOrphanVertexBuffers",
        "ReleaseVertexBuffers", "RebuildBuffers"}},
      {"undo records", {"CUndoMgr::", "CUndoStackCell", "BuildCell"}},
      {"cut (merge-and-cut library)", {"[libostrel", "CutByPlane", "LoadCutResult"}},
      {"weld", {"CFaceSoup", "Weld"}},
      {"read", {"CImport", "OnOpenDocument"}},
      {"write", {"CExport", "OnSaveDocument"}},
      {"smoothing", {"Smooth"}},
      {"reduction", {"ReducePolygons", "CollapseToTarget"}},
      {"model freed", {"DeleteContents", "C3DObjManager::~", "C3DObject::~"}},
      {"object list", {"ObjList"}},
      {"idle pass (other)", {"ProcessIdle"}},
      {"paint (other)", {"OnPaint", "wxgtk_window_draw"}},
  };
  return stages;
}

// The stages of the display's own work: what "its display truly needs".
bool IsDisplayStage(const std::string& stage) {
  return stage == "display-list compile" || stage == "frame draw" || stage == "frame draw (Mesa's generated code)" ||
         stage == "display-buffer build";
}

std::string StageOf(const std::vector<CSymbols::tagFRAME>& frames, const tagSTACK& s) {
  // In the benchmark's own loop with none of the editor's code on the
  // stack: the loop waited for its next event, or the toolkit worked.
  bool inLoop = false;
  for (const CSymbols::tagFRAME& f : frames)
    if (f.ours) {
      inLoop = f.name.find("RunUntilDone") != std::string::npos || f.name.find("TurnLoop") != std::string::npos;
      break;
    }
  if (inLoop && !frames.empty())
    for (const char* wait : {"poll", "nanosleep", "usleep", "epoll_wait"})
      if (frames.front().name.find(wait) != std::string::npos) return "main loop waiting for events";
  for (const tagSTAGE& stage : Stages())
    for (const CSymbols::tagFRAME& f : frames)
      for (const char* name : stage.names)
        if (f.name.find(name) != std::string::npos) return stage.label;
  if (!frames.empty() && frames.front().name == "[generated code]")
    return s.drawing ? "frame draw (Mesa's generated code)" : "Mesa's generated code";
  return inLoop ? "toolkit (other)" : "other";
}

// The innermost function of this program on the stack that is not a
// piece of the standard library's templates.
std::string InnermostOurs(const std::vector<CSymbols::tagFRAME>& frames) {
  auto plumbing = [](const std::string& n) {
    for (const char* p : {"std::", "void std::", "bool std::", "decltype", "operator()", "__"})
      if (n.rfind(p, 0) == 0) return true;
    return n.empty() || n == "?" || std::islower(static_cast<unsigned char>(n[0])) != 0;
  };
  for (const CSymbols::tagFRAME& f : frames)
    if (f.ours && !plumbing(f.name)) return f.name;
  return frames.empty() ? std::string("(no stack)") : frames.front().name;
}

// ---------------------------------------------------------------------------
// One command's figures

struct tagGAP {
  int64_t from = 0, to = 0;  // from the command's start
  std::string status;        // what the status bar said, and for how much of the gap
};

struct tagRUN {
  bool ok = false;
  std::string failure;
  double seconds = 0;
  double partSeconds = -1;  // Cut: its panel's opening
  double longestGap = 0;
  std::vector<double> longest;  // the three longest gaps
  long idlePasses = 0;
  long areaScans = -1;
  int objects = 0;
  int facets = 0;
  std::vector<tagGAP> gaps;      // over 250 ms
  std::vector<tagSTACK> stacks;  // the samples of the whole command
  int64_t startNs = 0;           // when the command began (NowNs)
  int64_t peakNs = -1;           // when the highest resident memory was seen, from the start
};

// The texts the status bar showed from `a` to `b` in the order they first
// showed, with their shares of the time where it showed more than one:
// "Ready" (3%), "Please wait" (97%).
std::string StatusShares(int64_t a, int64_t b) {
  std::vector<std::pair<std::string, int64_t>> shown;
  for (size_t i = 0; i < g_turns.status.size(); ++i) {
    const int64_t from = std::max(a, g_turns.status[i].first);
    const int64_t to = std::min(b, i + 1 < g_turns.status.size() ? g_turns.status[i + 1].first : b);
    if (to <= from) continue;
    const std::string& text = g_turns.status[i].second;
    auto known = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == text; });
    if (known == shown.end()) {
      shown.emplace_back(text, to - from);
    } else {
      known->second += to - from;
    }
  }
  std::string out;
  for (const auto& [text, ns] : shown) {
    if (!out.empty()) out += ", ";
    out += "\"" + text + "\"";
    if (shown.size() > 1) out += " (" + std::to_string(static_cast<int>(std::lround(100.0 * ns / (b - a)))) + "%)";
  }
  return out;
}

// What the editor was doing from `from` to `to` (ns since the epoch of
// NowNs): the gaps between the loop's turns, and the samples taken.
void TakeGaps(tagRUN& run, int64_t from, int64_t to) {
  std::vector<int64_t> points{from};
  for (int64_t t : g_turns.at)
    if (t > from && t < to) points.push_back(t);
  points.push_back(to);
  std::vector<double> spans;
  for (size_t i = 1; i < points.size(); ++i) {
    const int64_t a = points[i - 1], b = points[i];
    spans.push_back(Sec(b - a));
    if (b - a <= kLongGapNs) continue;
    tagGAP gap;
    gap.from = a - from;
    gap.to = b - from;
    gap.status = StatusShares(a, b);
    run.gaps.push_back(std::move(gap));
  }
  const int count = std::min(g_sampleCount.load(), static_cast<int>(g_samples.size()));
  for (int k = 0; k < count; ++k) {
    const tagSAMPLE& sample = g_samples[static_cast<size_t>(k)];
    if (sample.ns > from && sample.ns < to) run.stacks.push_back(StackOf(sample, from));
  }
  std::sort(spans.rbegin(), spans.rend());
  run.longestGap = spans.empty() ? 0 : spans.front();
  spans.resize(std::min<size_t>(spans.size(), 3));
  run.longest = spans;
}

// ---------------------------------------------------------------------------
// The editor, driven as a person drives it

// Answers the messages: No where a question would lose or write work
// ("Save changes?"), OK otherwise (the reduction's report). Keeps them.
class CAnsweringSink : public IMessageSink {
 public:
  int Show(const std::string& text, const std::string&, UINT type) override {
    texts.push_back(text);
    const UINT buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : IDOK;
  }
  std::vector<std::string> texts;
};

// The file dialogs answered with the next path given.
class CAnsweringFileDialogs : public IFileDialogs {
 public:
  BOOL AskOpenPath(wxWindow*, const std::string&, const std::string&, std::string& path) override { return Next(path); }
  BOOL AskSavePath(wxWindow*, const std::string&, const std::string&, const std::string&, const std::string&,
                   std::string& path) override {
    return Next(path);
  }
  std::string next;

 private:
  BOOL Next(std::string& path) {
    if (next.empty()) return FALSE;
    path = next;
    next.clear();
    return TRUE;
  }
};

CZelvaneApp& App() { return wxGetApp(); }
CZelvaneView* View() { return App().GetView(); }
CZelvaneDoc* Doc() { return App().GetZelvaneDoc(); }

// A command as the menus send it, through the main window.
void SendCommand(UINT id) {
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
}

// A button of `window` pressed as its click sends it.
void Press(wxWindow* window, int id) {
  wxWindow* button = window->FindWindow(id) != nullptr ? window->FindWindow(id) : window;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
}

// Runs the loop once through what is ready; whether it then had nothing
// left (a handler that keeps asking for more idle time never is).
bool TurnLoop() {
  int n = 0;
  while (n < 1000 && g_main_context_iteration(nullptr, 0)) ++n;
  wxTheApp->ProcessPendingEvents();
  return n < 1000 && !wxTheApp->HasPendingEvents();
}

// Turns the loop until the editor is done: no event waits, no progress
// runs, the view shows what it was asked to (no frame pending or being
// drawn), and `finished` holds. The time it was seen done; 0 when the
// limit passed first.
int64_t RunUntilDone(const std::function<bool()>& finished, double limitSeconds = 1800) {
  const int64_t limit = NowNs() + static_cast<int64_t>(limitSeconds * 1e9);
  while (NowNs() < limit) {
    const bool quiet = TurnLoop();
    CZelvaneView* view = View();
    if (quiet && g_bInProgress == 0 && view != nullptr && !view->IsDirty() && !view->IsDrawing() && finished())
      return NowNs();
    usleep(500);
  }
  return 0;
}

// Moves the pointer through the X server, as the mouse does.
void MovePointer(const wxPoint& p) {
  wxUIActionSimulator sim;
  sim.MouseMove(p);
  const int64_t limit = NowNs() + 2'000'000'000;
  while (wxGetMousePosition() != p && NowNs() < limit) {
    TurnLoop();
    usleep(1000);
  }
}

// Where a person who chose a command from the menu has the pointer: over
// the menu bar (a pointer over the view keeps the view's leave timer
// ticking, which is a fault of its own).
wxPoint OverMenuBar() {
  wxMenuBar* bar = App().GetMainFrame()->GetMenuBar();
  const wxRect r = bar != nullptr ? bar->GetScreenRect() : wxRect();
  return wxPoint(r.GetLeft() + r.GetWidth() * 3 / 4, r.GetTop() + r.GetHeight() / 2);
}

// The editor left alone with the pointer at rest: its idle passes, its
// processor time against the wall time, the area scans.
struct tagREST {
  double passesPerSecond = 0;
  double cpuShare = 0;
  long passes = 0;
  long scans = -1;
};
tagREST Rest(const wxPoint& at, double seconds) {
  MovePointer(at);
  const int64_t settle = NowNs() + 500'000'000;
  while (NowNs() < settle) {
    TurnLoop();
    usleep(1000);
  }
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Sec(int64_t{u.ru_utime.tv_sec + u.ru_stime.tv_sec} * 1000000000 +
               int64_t{u.ru_utime.tv_usec + u.ru_stime.tv_usec} * 1000);
  };
  WatchLoopTurns(false);
  const long idle = g_idlePasses, scans = AreaScanCount<C3DObject>();
  const double cpuBefore = cpu();
  const int64_t from = NowNs(), until = from + static_cast<int64_t>(seconds * 1e9);
  // The loop waits for its events as the editor's own does; a timer of
  // its own wakes it at the end.
  g_timeout_add(static_cast<guint>(seconds * 1000) + 1, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
  while (NowNs() < until) {
    g_main_context_iteration(nullptr, TRUE);
    wxTheApp->ProcessPendingEvents();
  }
  tagREST r;
  const double wall = Sec(NowNs() - from);
  r.passes = g_idlePasses - idle;
  r.passesPerSecond = static_cast<double>(r.passes) / wall;
  r.cpuShare = (cpu() - cpuBefore) / wall;
  if (scans >= 0) r.scans = AreaScanCount<C3DObject>() - scans;
  WatchLoopTurns(true);
  return r;
}

// The editor's idle hand-backs of the heap so far.
CZelvaneApp::tagHEAP_RETURNS HeapReturns() { return App().GetHeapReturns(); }

// A user's pause: the editor left alone, its loop waiting for events as
// its own does, no input, for `seconds` and then until no hand-back of the
// heap is pending (at most 10 s more).
void Pause(double seconds) {
  WatchLoopTurns(false);
  auto idle = [](double s) {
    const int64_t until = NowNs() + static_cast<int64_t>(s * 1e9);
    g_timeout_add(static_cast<guint>(s * 1000) + 1, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    while (NowNs() < until) {
      g_main_context_iteration(nullptr, TRUE);
      wxTheApp->ProcessPendingEvents();
    }
  };
  idle(seconds);
  const int64_t cap = NowNs() + 10'000'000'000;
  while (HeapReturns().pending && NowNs() < cap) idle(0.05);
  WatchLoopTurns(true);
}

// ---------------------------------------------------------------------------
// Memory by owner, in MiB

constexpr double kMiB = 1024.0 * 1024.0;

// Resident memory now, as the system counts it.
double ResidentMiB() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMiB;
}

// The system's high-water mark of resident memory since the last reset.
double HighWaterMiB() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr)
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
  }
  return static_cast<double>(kb) / 1024.0;
}

void ResetHighWater() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

struct tagOWNERS {
  double rss = 0;
  double pools = 0, poolsLive = 0;  // held from the system; of it, live entities
  double display = 0;               // the display buffers' blocks
  double lists = 0;                 // the display lists
  double scratch = 0;               // the algorithms' mapped scratch arrays
  double heapUsed = -1;             // malloc's in use, less the display's
  double heapFree = -1;             // malloc's free bytes (resident or not)
  double undo = -1, undoFiles = -1;  // the undo cells' data in memory; their files
};

template <class T>
void AddPool(tagOWNERS& o) {
  const TMem<T>& pool = EntityPool<T>();
  o.pools += static_cast<double>(pool.GetHeldBytes()) / kMiB;
  o.poolsLive += static_cast<double>(pool.GetLiveCount() * TMem<T>::kStride) / kMiB;
}

// What may be read on any thread; the heap's figures when `heap`.
tagOWNERS ReadOwners(bool heap) {
  tagOWNERS o;
  o.rss = ResidentMiB();
  AddPool<CVertex>(o);
  AddPool<CFacet>(o);
  AddPool<CRidge>(o);
  AddPool<CNurbsCtrlVertex>(o);
  const tagGLVIEW_BLOCK_BYTES& blocks = GLViewBlockBytes();
  const int64_t heapBlocks = blocks.heap.load(std::memory_order_relaxed);
  o.display = static_cast<double>(blocks.mapped.load(std::memory_order_relaxed) + heapBlocks) / kMiB;
  const int64_t lists = listbytes::g_total.load();
  o.lists = static_cast<double>(lists) / kMiB;
  o.scratch = static_cast<double>(MappedScratchBytes().load(std::memory_order_relaxed)) / kMiB;
  if (heap) {
    const struct mallinfo2 m = mallinfo2();
    o.heapUsed = static_cast<double>(static_cast<int64_t>(m.uordblks + m.hblkhd) - heapBlocks - lists) / kMiB;
    o.heapFree = static_cast<double>(m.fordblks) / kMiB;
  }
  return o;
}

// The model's own lower bound: a position per vertex, a normal and the
// corner indices per facet.
double LowerBoundMiB(C3DObjManager* model) {
  if (model == nullptr) return 0;
  double bytes = 0;
  for (C3DObject* obj : model->GetObjList()) {
    bytes += 12.0 * obj->m_pVertices->GetSize();
    for (const CFacet* f : *obj->m_pFacets) bytes += 12.0 + 4.0 * f->count;
  }
  return bytes / kMiB;
}

// The highest resident memory seen while a command runs, every 5 ms, with
// the owners' shares then (the heap's at most 16 MiB before, since asking
// malloc takes its locks).
class CMemoryWatch {
 public:
  void Start() {
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        if (m_on.load()) Look();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  // A command begins: the high-water mark starts again from here.
  void Begin() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_peak = tagOWNERS();
      m_heapAt = -1e9;
    }
    ResetHighWater();
    m_on = true;
    Look();
  }
  tagOWNERS End(int64_t* at = nullptr) {
    Look();
    m_on = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (at != nullptr) *at = m_peakAt;
    return m_peak;
  }

 private:
  void Look() {
    const double rss = ResidentMiB();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (rss <= m_peak.rss) return;
    const bool heap = rss >= m_heapAt + 16;
    tagOWNERS o = ReadOwners(heap);
    o.rss = rss;
    if (heap) {
      m_heapAt = rss;
    } else {
      o.heapUsed = m_peak.heapUsed;
      o.heapFree = m_peak.heapFree;
    }
    m_peak = o;
    m_peakAt = NowNs();
  }

  std::thread m_thread;
  std::atomic<bool> m_stop{false}, m_on{false};
  std::mutex m_mutex;
  tagOWNERS m_peak;
  int64_t m_peakAt = 0;
  double m_heapAt = -1e9;
};
CMemoryWatch g_memory;

std::string OwnersText(const tagOWNERS& o) {
  char text[256];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.3f %.1f", o.rss, o.pools, o.poolsLive,
                o.display, o.lists, o.scratch, o.heapUsed, o.heapFree, o.undo, o.undoFiles);
  return text;
}

bool ParseOwners(std::istream& in, tagOWNERS& o) {
  return static_cast<bool>(in >> o.rss >> o.pools >> o.poolsLive >> o.display >> o.lists >> o.scratch >> o.heapUsed >>
                           o.heapFree >> o.undo >> o.undoFiles);
}

int CountFacets(C3DObjManager* model) { return model != nullptr ? model->GetFacetCount(FALSE) : 0; }

// The sequence runs Open to Save; Close (File > New) ends each cycle.
enum Command { kOpen, kSelectAll, kSmooth, kReduce, kCut, kUndo, kRedo, kSave, kClose, kAll };
constexpr int kCommands = kClose;
const char* const kCommandNames[kAll] = {"Open", "Select All", "Smooth", "Reduce 50%", "Cut", "Undo", "Redo",
                                         "Save .zvx", "Close"};

// The undo cells' data: in memory, and in their temporary files.
void AddUndo(tagOWNERS& o) {
  CUndoMgr& undo = Doc()->GetUndoMgr();
  o.undo = o.undoFiles = 0;
  for (int i = 0; i < undo.GetCount(); ++i) {
    const CUndoStackCell* cell = undo.GetCell(i);
    if (const CMemFile* data = cell->GetMemData()) o.undo += static_cast<double>(data->GetLength()) / kMiB;
    struct stat st {};
    if (!cell->GetDataPath().empty() && stat(cell->GetDataPath().c_str(), &st) == 0)
      o.undoFiles += static_cast<double>(st.st_size) / kMiB;
  }
}

class CEditorSession {
 public:
  // Runs `command`; `model` is the file to open, `saveAs` the file to save.
  tagRUN Run(Command command, const std::string& model, const std::string& saveAs) {
    tagRUN run;
    int64_t start = 0, partDone = 0;
    long idle = g_idlePasses, scans = AreaScanCount<C3DObject>();
    const int facetsBefore = CountFacets(Doc()->GetModel());
    g_turns.at.clear();
    g_turns.status.assign(1, {NowNs(), StatusText()});
    g_sampleCount = 0;
    g_turns.on = true;
    g_sampling = true;
    std::function<bool()> finished = [] { return true; };
    start = NowNs();
    switch (command) {
      case kOpen:
        App().AddToRecentFileList(model);
        start = NowNs();
        SendCommand(ID_FILE_MRU_FILE1);
        finished = [] { return Doc()->HasObjects(); };
        break;
      case kSelectAll:
        SendCommand(ID_SELECT_ALL);
        break;
      case kSmooth:
        SendCommand(ID_EDIT_SMOOTHING);
        break;
      case kReduce: {
        // The dialog answered as a person does: the slider to 50%, OK.
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
          for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CReducePolygonDlg*>(w); d != nullptr && d->IsModal()) {
              answer.Stop();
              d->GetSlider()->SetValue(5);
              wxCommandEvent moved(wxEVT_SLIDER, d->GetSlider()->GetId());
              moved.SetEventObject(d->GetSlider());
              moved.SetInt(5);
              d->GetSlider()->GetEventHandler()->ProcessEvent(moved);
              start = NowNs();
              idle = g_idlePasses;
              scans = AreaScanCount<C3DObject>();
              Press(d, wxID_OK);
              return;
            }
        });
        answer.Start(10);
        SendCommand(ID_EDIT_REDUCE_POLYGONS);
        answer.Stop();
        break;
      }
      case kCut: {
        SendCommand(ID_EDIT_CUT_SURFACE);
        partDone = RunUntilDone([] { return View()->GetCommands()->GetCutPanel() != nullptr; });
        CSetCutPlaneDlg* panel = View()->GetCommands()->GetCutPanel();
        if (partDone == 0 || panel == nullptr) {
          run.failure = "the cut panel did not open";
          break;
        }
        Press(panel, WxId(ID_CUT_RUN));
        finished = [] { return View()->GetCommands()->GetCutPanel() == nullptr; };
        break;
      }
      case kUndo:
        SendCommand(ID_EDIT_UNDO);
        break;
      case kRedo:
        SendCommand(ID_EDIT_REDO);
        break;
      case kSave:
        m_files.next = saveAs;
        SendCommand(ID_FILE_SAVE_AS);
        break;
      case kClose:
        SendCommand(ID_FILE_NEW);
        finished = [] { return !Doc()->HasObjects(); };
        break;
      case kAll:
        break;
    }
    const int64_t done = run.failure.empty() ? RunUntilDone(finished) : 0;
    g_sampling = false;
    g_turns.on = false;
    if (done == 0) {
      if (run.failure.empty()) run.failure = "not done within the limit";
      return run;
    }
    run.seconds = Sec(done - start);
    if (partDone != 0) run.partSeconds = Sec(partDone - start);
    TakeGaps(run, start, done);
    run.startNs = start;
    run.idlePasses = g_idlePasses - idle;
    const long scansAfter = AreaScanCount<C3DObject>();
    run.areaScans = scans < 0 ? -1 : scansAfter - scans;
    run.objects = Doc()->GetModel()->GetObjCount();
    run.facets = CountFacets(Doc()->GetModel());
    run.failure = Check(command, facetsBefore, run, saveAs);
    run.ok = run.failure.empty();
    return run;
  }

  void InstallDialogs() { SetFileDialogs(&m_files); }

 private:
  // Whether the command did its work; what went wrong otherwise.
  std::string Check(Command command, int facetsBefore, const tagRUN& run, const std::string& saveAs) {
    switch (command) {
      case kOpen:
        return run.facets > 0 ? "" : "nothing was opened";
      case kSelectAll:
        return Doc()->GetModel()->IsAnyObjSelected() ? "" : "nothing is selected";
      case kSmooth:
        return run.facets != facetsBefore ? "" : "the model did not change";
      case kReduce:
        return run.facets < facetsBefore ? "" : "nothing was reduced";
      case kCut:
        return run.objects >= 2 ? "" : "the cut gave no pieces";
      case kUndo:
        return run.objects == 1 ? "" : "the cut was not undone";
      case kRedo:
        return run.objects >= 2 ? "" : "the cut was not redone";
      case kSave:
        return fs::exists(saveAs) && !Doc()->IsModified() ? "" : "nothing was saved";
      case kClose:
        return run.objects == 0 ? "" : "the document was not emptied";
      case kAll:
        break;
    }
    return "";
  }

  CAnsweringFileDialogs m_files;
};

// ---------------------------------------------------------------------------
// The same work on a document without a view

class CCoreSession {
 public:
  explicit CCoreSession(const tagPREFERENCE& prefs) : m_prefs(prefs), m_doc(m_prefs) { m_doc.DeleteContents(); }

  tagRUN Run(Command command, const std::string& model, const std::string& saveAs, BOOL fill) {
    tagRUN run;
    const int64_t start = NowNs();
    bool done = true;
    switch (command) {
      case kOpen:
        done = m_doc.OnOpenDocument(model) != FALSE;
        if (done) m_doc.SetPathName(model, FALSE);
        break;
      case kSelectAll:
        m_doc.GetModel()->SelectAllObjs(TRUE);
        m_doc.UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
        break;
      case kSmooth:
        done = CDocEditIf(&m_doc).Smooth() != FALSE;
        break;
      case kReduce:
        done = CDocEditIf(&m_doc).ReducePolygons(50, 150.0f) != FALSE;
        break;
      case kCut: {
        // The plane the cut command makes: through the middle of the
        // model's box, facing -X.
        TVECTOR min, max;
        done = WorldBox(min, max);
        CObjCutPlane plane;
        if (done && plane.Create(min, max)) {
          plane.UpdateTransform();
          done = CDocEditIf(&m_doc).CutByPlane(plane, fill) != FALSE;
        } else {
          done = false;
        }
        break;
      }
      case kUndo:
        m_doc.GetUndoMgr().Undo();
        break;
      case kRedo:
        m_doc.GetUndoMgr().Redo();
        break;
      case kSave:
        done = m_doc.OnSaveDocument(saveAs) != FALSE;
        break;
      case kClose:
        done = m_doc.OnNewDocument() != FALSE;
        break;
      case kAll:
        break;
    }
    run.seconds = Sec(NowNs() - start);
    run.objects = m_doc.GetModel()->GetObjCount();
    run.facets = CountFacets(m_doc.GetModel());
    run.ok = done;
    if (!done) run.failure = "the operation failed";
    return run;
  }

 private:
  // The box of every object in world coordinates.
  bool WorldBox(TVECTOR& min, TVECTOR& max) const {
    bool any = false;
    for (const C3DObject* obj : m_doc.GetModel()->GetObjList()) {
      TVECTOR lo, hi;
      if (!obj->GetBoundingBox(lo, hi)) continue;
      for (int i = 0; i < 8; ++i) {
        const TVECTOR p = obj->m_matrix.Transform(TVECTOR(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
        if (!any) {
          min = max = p;
          any = true;
        }
        min = TVECTOR(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = TVECTOR(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
      }
    }
    return any;
  }

  tagPREFERENCE m_prefs;
  CZelvaneDoc m_doc;
};

// ---------------------------------------------------------------------------
// The report

struct tagOPTIONS {
  std::vector<int> grids;  // points per side
  int rounds = 3;
  int engine = GLVE_OPENGL;
  std::string models;
  bool allGaps = false;
  bool stacks = false;
  // A side of one round, in a process of its own (the parent's run gives
  // these): "editor" or "document", the editor's with the account of its
  // gaps, the document's with the cut faces filled or not.
  std::string side;
  bool account = false;
  BOOL fill = FALSE;
  int cycles = 0;           // Open-Smooth-Undo-Close cycles in one editor
  bool pauses = false;      // a user's pause before each command
  bool cyclesOnly = false;  // those alone, without the sequence
  std::string peer;         // another build of this benchmark, run beside
};

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string SizeName(int grid) {
  if (grid == 708) return "1M";
  if (grid == 1226) return "3M";
  return std::to_string(grid) + "x" + std::to_string(grid);
}

std::string Thousands(long v) {
  std::string s = std::to_string(v);
  for (int i = static_cast<int>(s.size()) - 3; i > (v < 0 ? 1 : 0); i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

using Counts = std::vector<std::pair<int, std::string>>;

// The stages of `stacks` and the functions most seen in them, each with
// its count, most first.
void CountStages(const std::vector<const tagSTACK*>& stacks, CSymbols& symbols, Counts& stages, Counts& functions) {
  std::map<std::string, int> byStage, byFunction;
  for (const tagSTACK* s : stacks) {
    const std::vector<CSymbols::tagFRAME> frames = symbols.Frames(*s);
    ++byStage[StageOf(frames, *s)];
    ++byFunction[InnermostOurs(frames)];
  }
  auto sorted = [](const std::map<std::string, int>& counts) {
    Counts v;
    for (const auto& [name, count] : counts) v.emplace_back(count, name);
    std::sort(v.rbegin(), v.rend());
    return v;
  };
  stages = sorted(byStage);
  functions = sorted(byFunction);
}

// The stages of `stacks` with their shares of `seconds`, one a line, and
// the functions most seen.
void PrintShares(const std::vector<const tagSTACK*>& stacks, double seconds, CSymbols& symbols) {
  Counts stages, functions;
  CountStages(stacks, symbols, stages, functions);
  const double n = std::max<double>(1, static_cast<double>(stacks.size()));
  for (const auto& [count, name] : stages)
    std::printf("      %-36s %4.0f%%  ~%.2f s\n", name.c_str(), 100.0 * count / n, seconds * count / n);
  std::printf("      most seen:");
  for (size_t i = 0; i < functions.size() && i < 3; ++i) {
    std::string name = functions[i].second;
    if (name.size() > 80) name = name.substr(0, 77) + "...";
    std::printf("%s %s (%.0f%%)", i == 0 ? "" : ";", name.c_str(), 100.0 * functions[i].first / n);
  }
  std::printf("\n");
}

void PrintStacks(const std::vector<const tagSTACK*>& stacks, CSymbols& symbols) {
  for (size_t i = 0; i < stacks.size(); i += std::max<size_t>(1, stacks.size() / 3)) {
    std::printf("      stack at %.3f s:\n", Sec(stacks[i]->ns));
    int shown = 0;
    for (const CSymbols::tagFRAME& f : symbols.Frames(*stacks[i])) {
      std::printf("        %s\n", f.name.size() > 140 ? (f.name.substr(0, 137) + "...").c_str() : f.name.c_str());
      if (++shown == 40) break;
    }
  }
}

// Where a command's time went, by the stages of all its samples; then,
// with `gaps`, its gaps over 250 ms, each told by its stages: the six
// longest one by one, in the order they came, the others together.
void PrintCommandAccount(const char* command, const std::string& size, const tagRUN& run, CSymbols& symbols,
                         bool gaps, bool stacks) {
  std::vector<const tagSTACK*> all;
  for (const tagSTACK& s : run.stacks) all.push_back(&s);
  Counts stages, functions;
  CountStages(all, symbols, stages, functions);
  const double n = std::max<double>(1, static_cast<double>(all.size()));
  std::printf("\n%s, %s: %.3f s, %zu samples:", command, size.c_str(), run.seconds, all.size());
  for (size_t i = 0; i < stages.size(); ++i)
    std::printf("%s %s %.2f s", i == 0 ? "" : ",", stages[i].second.c_str(), run.seconds * stages[i].first / n);
  // Where the thread was when the highest resident memory was seen.
  const tagSTACK* atPeak = nullptr;
  for (const tagSTACK* s : all)
    if (atPeak == nullptr || std::llabs(s->ns - run.peakNs) < std::llabs(atPeak->ns - run.peakNs)) atPeak = s;
  if (atPeak != nullptr && run.peakNs >= 0) {
    const std::vector<CSymbols::tagFRAME> frames = symbols.Frames(*atPeak);
    std::printf("\n  the highest resident memory seen at %.3f s: %s, in %s", Sec(run.peakNs), StageOf(frames, *atPeak).c_str(),
                InnermostOurs(frames).c_str());
  }
  std::printf("\n  longest gaps");
  for (double g : run.longest) std::printf(" %.3f", g);
  std::printf(" s; %zu over 250 ms\n", run.gaps.size());
  if (!gaps) return;
  auto within = [&](const tagGAP& gap) {
    std::vector<const tagSTACK*> v;
    for (const tagSTACK& s : run.stacks)
      if (s.ns > gap.from && s.ns < gap.to) v.push_back(&s);
    return v;
  };
  constexpr size_t kShown = 6;
  std::vector<size_t> order(run.gaps.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto length = [&](size_t i) { return run.gaps[i].to - run.gaps[i].from; };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return length(a) > length(b); });
  const std::vector<size_t> rest(order.begin() + static_cast<long>(std::min(kShown, order.size())), order.end());
  order.resize(std::min(kShown, order.size()));
  std::sort(order.begin(), order.end());
  for (size_t i : order) {
    const tagGAP& gap = run.gaps[i];
    const std::vector<const tagSTACK*> in = within(gap);
    int inProgress = 0, drawing = 0;
    for (const tagSTACK* s : in) {
      inProgress += s->inProgress ? 1 : 0;
      drawing += s->drawing ? 1 : 0;
    }
    const double m = std::max<double>(1, static_cast<double>(in.size()));
    std::printf("    %.3f s, from %.3f to %.3f s, status bar %s; %zu samples, %.0f%% under a progress, %.0f%% "
                "drawing a frame\n",
                Sec(length(i)), Sec(gap.from), Sec(gap.to), gap.status.c_str(), in.size(), 100.0 * inProgress / m,
                100.0 * drawing / m);
    PrintShares(in, Sec(length(i)), symbols);
    if (stacks) PrintStacks(in, symbols);
  }
  if (rest.empty()) return;
  std::vector<const tagSTACK*> in;
  int64_t total = 0;
  for (size_t i : rest) {
    total += length(i);
    for (const tagSTACK* s : within(run.gaps[i])) in.push_back(s);
  }
  std::printf("    and %zu more over 250 ms, %.3f s in all (the longest %.3f s):\n", rest.size(), Sec(total),
              Sec(length(rest.front())));
  PrintShares(in, Sec(total), symbols);
}

double MedianOf(const std::vector<tagRUN>& runs, double tagRUN::*field) {
  std::vector<double> v;
  for (const tagRUN& r : runs)
    if (r.ok) v.push_back(r.*field);
  return Median(v);
}

// ---------------------------------------------------------------------------
// Each side of a round runs in a process of its own: the entity pools give
// their memory back only at the end of the process, so that two sides, or
// two rounds, in one process would add up to more than the machine has.
// A side tells the figures in lines of its own:
//   result COMMAND SECONDS PART LONGEST-GAP GAPS-OVER-250 IDLE-PASSES AREA-SCANS OBJECTS FACETS
//   rest FACETS then, over the menu bar and over the view: PASSES/S CPU PASSES SCANS
//   failed COMMAND WHY
//   fill 0|1, engine NAME, peak MIB
// and the account of its gaps after a line "account".

void PrintResult(int command, const tagRUN& r) {
  std::printf("result %d %.6f %.6f %.6f %zu %ld %ld %d %d\n", command, r.seconds, r.partSeconds, r.longestGap,
              r.gaps.size(), r.idlePasses, r.areaScans, r.objects, r.facets);
  std::fflush(stdout);
}

std::string ModelPath(const tagOPTIONS& o, int grid) {
  return (fs::path(o.models) / ("heightfield-" + std::to_string(grid) + ".stl")).string();
}

int EditorSide(const tagOPTIONS& options) {
  const int grid = options.grids.front();
  const std::string model = ModelPath(options, grid);
  const std::string saveAs = (fs::path(options.models) / "editor.zvx").string();
  fs::remove(saveAs);
  std::string config;
  static char name[] = "zv_bench_editor_commands";
  char* appArgv[] = {name, nullptr};
  if (!editorbench::StartApp(1, appArgv, options.engine, config)) return 1;
  if (!editorbench::RunToFrame(false)) return 1;
  CAnsweringSink messages;
  SetMessageSink(&messages);
  CEditorSession editor;
  editor.InstallDialogs();
  // The splash goes by itself after two seconds.
  const int64_t splash = NowNs() + 3'000'000'000;
  while (NowNs() < splash) {
    TurnLoop();
    usleep(2000);
  }
  MovePointer(OverMenuBar());
  g_sampledView = View();
  wxTheApp->Bind(wxEVT_IDLE, [](wxIdleEvent& e) {
    ++g_idlePasses;
    e.Skip();
  });
  WatchLoopTurns(true);
  CStackWatcher watcher;
  watcher.Start();
  std::printf("engine %s\nfill %d\n", editorbench::EngineName(), View()->GetFillCutPlane() ? 1 : 0);
  g_memory.Start();
  {
    tagOWNERS start = ReadOwners(true);
    AddUndo(start);
    std::printf("memorystart %s\n", OwnersText(start).c_str());
  }
  // One command with its memory: "memory COMMAND HIGH-WATER LOWER-BOUND
  // owners at the end", "memorypeak COMMAND owners at the peak seen"
  // (with --cycles, each line starts with "cycle K").
  constexpr double kPause = 3;  // past the editor's idle delay
  auto measured = [&](Command c, const std::string& prefix) {
    if (options.pauses && c != kOpen) Pause(kPause);
    g_memory.Begin();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    tagRUN run = editor.Run(c, model, saveAs);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    int64_t peakAt = 0;
    const tagOWNERS peak = g_memory.End(&peakAt);
    run.peakNs = peakAt - run.startNs;
    const double high = HighWaterMiB();
    tagOWNERS end = ReadOwners(true);
    AddUndo(end);
    if (run.ok) {
      std::printf("%smemory %d %.1f %.2f %s\n", prefix.c_str(), c, high, LowerBoundMiB(Doc()->GetModel()),
                  OwnersText(end).c_str());
      std::printf("%smemorypeak %d %s\n", prefix.c_str(), c, OwnersText(peak).c_str());
      // Pages the system had to supply (all threads), the cost of memory
      // taken anew.
      std::printf("%sfaults %d %ld\n", prefix.c_str(), c, after.ru_minflt - before.ru_minflt);
    }
    return run;
  };
  std::vector<tagRUN> runs;
  bool ok = true;
  if (options.cycles > 0) {
    // Open, Select All, Smooth, Undo, Close, again and again: what a day's
    // work on one scan after another leaves behind.
    const Command cycle[] = {kOpen, kSelectAll, kSmooth, kUndo, kClose};
    for (int k = 1; k <= options.cycles && ok; ++k)
      for (Command c : cycle) {
        const tagRUN run = measured(c, "cycle " + std::to_string(k) + " ");
        ok = run.ok;
        if (!ok) {
          std::printf("failed %d %s\n", c, run.failure.c_str());
          break;
        }
        std::printf("cycle %d result %d %.6f\n", k, c, run.seconds);
        std::fflush(stdout);
      }
  }
  for (int c = 0; c < kCommands && ok && !options.cyclesOnly; ++c) {
    tagRUN run = measured(static_cast<Command>(c), "");
    ok = run.ok;
    if (!ok) {
      std::printf("failed %d %s%s%s\n", c, run.failure.c_str(), messages.texts.empty() ? "" : "; the editor said: ",
                  messages.texts.empty() ? "" : messages.texts.back().c_str());
      break;
    }
    PrintResult(c, run);
    runs.push_back(std::move(run));
  }
  std::printf("peak %.0f\n", PeakResidentMiB());
  g_memory.Stop();
  if (ok && !options.cyclesOnly) {
    // The end as the user sees it, once the editor has been left alone.
    const int64_t from = NowNs();
    Pause(kPause);
    tagOWNERS end = ReadOwners(true);
    AddUndo(end);
    const CZelvaneApp::tagHEAP_RETURNS returns = HeapReturns();
    std::printf("memoryidle %s\n", OwnersText(end).c_str());
    std::printf("heapreturns %.3f %d %d %.1f %.1f\n", Sec(NowNs() - from), returns.checks, returns.returns,
                returns.lastMs, returns.longestMs);
  }
  if (ok && options.account && !options.cyclesOnly) {
    // The saved model left alone: the pointer over the menu bar, then
    // resting over the view.
    const int facets = CountFacets(Doc()->GetModel());
    const tagREST menu = Rest(OverMenuBar(), 3);
    const wxRect view = View()->GetScreenRect();
    const tagREST over = Rest(view.GetPosition() + view.GetSize() / 2, 3);
    std::printf("rest %d %f %f %ld %ld %f %f %ld %ld\n", facets, menu.passesPerSecond, menu.cpuShare, menu.passes,
                menu.scans, over.passesPerSecond, over.cpuShare, over.passes, over.scans);
    CSymbols symbols;
    std::vector<const tagSTACK*> all;
    for (const tagRUN& r : runs)
      for (const tagSTACK& stack : r.stacks) all.push_back(&stack);
    symbols.Resolve(all);
    // What the display took of each command: its buffers, the compile of
    // its lists and its frames.
    for (int c = 0; c < kCommands; ++c) {
      const tagRUN& r = runs[static_cast<size_t>(c)];
      std::vector<const tagSTACK*> stacks;
      for (const tagSTACK& stack : r.stacks) stacks.push_back(&stack);
      Counts stages, functions;
      CountStages(stacks, symbols, stages, functions);
      int display = 0;
      for (const auto& [count, name] : stages)
        if (IsDisplayStage(name)) display += count;
      std::printf("display %d %.6f\n", c, stacks.empty() ? 0.0 : r.seconds * display / static_cast<double>(stacks.size()));
    }
    std::printf("account\n");
    for (int c = 0; c < kCommands; ++c)
      PrintCommandAccount(kCommandNames[c], SizeName(grid), runs[static_cast<size_t>(c)], symbols,
                          options.allGaps || c == kOpen || c == kSmooth || c == kReduce, options.stacks);
  }
  watcher.Stop();
  g_sampledView = nullptr;
  // The editor closes as it does for a person, so that its undo files and
  // its lock in the temporary folder go with it.
  Doc()->SetModifiedFlag(FALSE);
  App().GetMainFrame()->Close(true);
  const int64_t closing = NowNs() + 500'000'000;
  while (NowNs() < closing) {
    TurnLoop();
    usleep(1000);
  }
  wxTheApp->OnExit();
  wxEventLoopBase::SetActive(nullptr);
  wxEntryCleanup();
  SetMessageSink(nullptr);
  fs::remove(saveAs);
  fs::remove_all(config);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

int DocumentSide(const tagOPTIONS& options) {
  const std::string model = ModelPath(options, options.grids.front());
  const std::string saveAs = (fs::path(options.models) / "document.zvx").string();
  fs::remove(saveAs);
  SetOutsideLibraryFolder(ZV_BIN_DIR_FALLBACK);
  CAnsweringSink messages;
  SetMessageSink(&messages);
  bool ok = true;
  {
    CCoreSession doc(TestPreferences());
    for (int c = 0; c < kCommands && ok; ++c) {
      const tagRUN run = doc.Run(static_cast<Command>(c), model, saveAs, options.fill);
      ok = run.ok;
      if (ok) {
        PrintResult(c, run);
      } else {
        std::printf("failed %d %s%s%s\n", c, run.failure.c_str(), messages.texts.empty() ? "" : "; the document said: ",
                    messages.texts.empty() ? "" : messages.texts.back().c_str());
      }
    }
    std::printf("peak %.0f\n", PeakResidentMiB());
  }
  SetMessageSink(nullptr);
  fs::remove(saveAs);
  return ok ? 0 : 1;
}

// One command's memory as a side told it.
struct tagMEMORY {
  bool ok = false;
  long faults = -1;  // minor page faults during the command
  double high = 0;   // the system's high-water mark during the command
  double lower = 0;  // the model's own lower bound after it
  tagOWNERS end, peak;
};

// What a side told: its runs, its memory, and the rest of its lines by
// their first word (the account: all that follows its line).
struct tagSIDE {
  bool ok = false;
  tagRUN runs[kCommands];
  double display[kCommands] = {};  // the editor's last round: the display's share
  tagMEMORY memory[kAll];
  tagOWNERS start;
  tagOWNERS idle;  // after Save, once left alone (rss 0: not told)
  // --cycles: per cycle and command, the time and the memory.
  std::map<std::pair<int, int>, double> cycleSeconds;
  std::map<std::pair<int, int>, tagMEMORY> cycleMemory;
  std::map<std::string, std::string> lines;
  std::string account;
};

// A "memory" or "memorypeak" line's figures after its first word.
void ParseMemory(std::istream& words, const std::string& word, tagMEMORY* memory, int count) {
  int c = -1;
  if (!(words >> c) || c < 0 || c >= count) return;
  tagMEMORY& m = memory[c];
  if (word == "memory") {
    m.ok = static_cast<bool>(words >> m.high >> m.lower) && ParseOwners(words, m.end);
  } else {
    ParseOwners(words, m.peak);
  }
}

// Runs a side: this program, or `exe` (a peer build of it).
tagSIDE RunSide(const std::vector<std::string>& args, const std::string& exe = {}) {
  tagSIDE side;
  std::string out;
  side.ok = editorbench::RunSelf(args, out, {}, nullptr, exe);
  std::istringstream in(out);
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == "account") {
      for (std::string rest; std::getline(in, rest);) side.account += rest + "\n";
      break;
    }
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "cycle") {
      int k = 0;
      std::string what;
      if (!(words >> k >> what)) continue;
      if (what == "result") {
        int c = -1;
        double seconds = 0;
        if (words >> c >> seconds) side.cycleSeconds[{k, c}] = seconds;
      } else if (what == "memory" || what == "memorypeak") {
        int c = -1;
        if (!(words >> c) || c < 0 || c >= kAll) continue;
        tagMEMORY& m = side.cycleMemory[{k, c}];
        if (what == "memory") {
          m.ok = static_cast<bool>(words >> m.high >> m.lower) && ParseOwners(words, m.end);
        } else {
          ParseOwners(words, m.peak);
        }
      }
    } else if (word == "faults") {
      int c = -1;
      long faults = 0;
      if (words >> c >> faults && c >= 0 && c < kAll) side.memory[c].faults = faults;
    } else if (word == "memory" || word == "memorypeak") {
      ParseMemory(words, word, side.memory, kAll);
    } else if (word == "memorystart") {
      ParseOwners(words, side.start);
    } else if (word == "memoryidle") {
      ParseOwners(words, side.idle);
    } else if (word == "display") {
      int c = -1;
      double seconds = 0;
      if (words >> c >> seconds && c >= 0 && c < kCommands) side.display[c] = seconds;
    } else if (word == "result") {
      int c = -1;
      size_t gaps = 0;
      tagRUN r;
      words >> c >> r.seconds >> r.partSeconds >> r.longestGap >> gaps >> r.idlePasses >> r.areaScans >> r.objects >>
          r.facets;
      if (!words || c < 0 || c >= kCommands) continue;
      r.ok = true;
      r.gaps.resize(gaps);
      side.runs[c] = r;
      ++seen;
    } else {
      std::string rest;
      std::getline(words, rest);
      side.lines[word] = rest.empty() ? rest : rest.substr(1);
    }
  }
  side.ok = side.ok && (seen == kCommands || !side.cycleSeconds.empty());
  return side;
}

std::string Figure(double v) {
  if (v < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

// Each command's memory, in MiB: the peak (the system's high-water mark)
// and the resident memory after it beside the model's lower bound, then
// the owners at the end and at the highest resident memory seen.
void PrintMemory(const char* who, const std::string& size, const tagSIDE& side) {
  std::printf("\nmemory of %s, %s, MiB (the last round); at the start %s resident: pools %s, heap in use %s\n", who,
              size.c_str(), Figure(side.start.rss).c_str(), Figure(side.start.pools).c_str(),
              Figure(side.start.heapUsed).c_str());
  const char* header = "%-11s %6s %6s %6s | %6s %6s %6s %7s %6s %7s %9s %9s %7s %7s\n";
  const char* row = "%-11s %6.0f %6.0f %6.1f | %6.0f %6.0f %6.0f %7.0f %6.0f %7.0f %9s %9s %7s %7s\n";
  for (int at = 0; at < 2; ++at) {
    std::printf(at == 0 ? "owners at the end of each command:\n" : "owners at the highest resident memory seen:\n");
    std::printf(header, "command", "peak", "after", "lower", "rss", "pools", "live", "display", "lists", "scratch",
                "heap used", "heap free", "undo", "files");
    for (int c = 0; c < kCommands; ++c) {
      const tagMEMORY& m = side.memory[c];
      if (!m.ok) continue;
      const tagOWNERS& o = at == 0 ? m.end : m.peak;
      char undo[32] = "-", files[32] = "-";
      if (o.undo >= 0) std::snprintf(undo, sizeof undo, "%.2f", o.undo);
      if (o.undoFiles >= 0) std::snprintf(files, sizeof files, "%.0f", o.undoFiles);
      std::printf(row, kCommandNames[c], m.high, m.end.rss, m.lower, o.rss, o.pools, o.poolsLive, o.display, o.lists,
                  o.scratch, Figure(o.heapUsed).c_str(), Figure(o.heapFree).c_str(), undo, files);
    }
  }
  double peak = 0;
  for (int c = 0; c < kCommands; ++c)
    if (side.memory[c].ok) peak = std::max(peak, side.memory[c].high);
  const tagMEMORY& last = side.memory[kCommands - 1];
  std::printf("(peak: the system's high-water mark during the command; lower: the model's positions, facet normals "
              "and indices; pools: held from the system, live: of it, live entities; heap used: malloc's in use less "
              "the display's; heap free: malloc's free bytes, resident or not; undo: the cells' data in memory, files: "
              "their temporary files)\n");
  std::printf("%s, %s: peak %.0f MiB (%.2f GB), at the end %.0f MiB (%.2f GB), the model's lower bound %.1f MiB\n", who,
              size.c_str(), peak, peak * kMiB / 1e9, last.end.rss, last.end.rss * kMiB / 1e9, last.lower);
  const tagOWNERS& idle = side.idle;
  if (idle.rss > 0) {
    std::printf("%s, %s: at the end, left alone: %.0f MiB (%.2f GB) resident: pools %.0f (live %.0f), display %.0f, "
                "lists %.0f, scratch %.0f, heap in use %s, free %s, undo %.2f (files %.0f)",
                who, size.c_str(), idle.rss, idle.rss * kMiB / 1e9, idle.pools, idle.poolsLive, idle.display,
                idle.lists, idle.scratch, Figure(idle.heapUsed).c_str(), Figure(idle.heapFree).c_str(), idle.undo,
                idle.undoFiles);
    const auto returns = side.lines.find("heapreturns");
    double waited = 0, ms = 0, longest = 0;
    int checks = 0, done = 0;
    if (returns != side.lines.end() &&
        std::sscanf(returns->second.c_str(), "%lf %d %d %lf %lf", &waited, &checks, &done, &ms, &longest) == 5)
      std::printf("; waited %.1f s; idle hand-backs of the heap in the run: %d (of %d looks), the last took %.1f ms, "
                  "the longest %.1f ms",
                  waited, done, checks, ms, longest);
    std::printf("\n");
  }
}

// The Open-Smooth-Undo-Close cycles: the resident memory after each
// command and its peak, and after the last Close against the first.
void PrintCycles(const char* who, const std::string& size, const tagSIDE& side, int cycles) {
  const Command order[] = {kOpen, kSelectAll, kSmooth, kUndo, kClose};
  std::printf("\n%s, %s: Open, Select All, Smooth, Undo, Close %d times in one editor; resident MiB after each "
              "(peak during it), seconds\n",
              who, size.c_str(), cycles);
  for (int k = 1; k <= cycles; ++k) {
    std::printf("  cycle %d:", k);
    for (Command c : order) {
      const auto m = side.cycleMemory.find({k, c});
      const auto t = side.cycleSeconds.find({k, c});
      if (m == side.cycleMemory.end() || !m->second.ok) continue;
      std::printf(" %s %.0f (%.0f) %.2f s;", kCommandNames[c], m->second.end.rss, m->second.high,
                  t != side.cycleSeconds.end() ? t->second : 0.0);
    }
    const auto close = side.cycleMemory.find({k, kClose});
    if (close != side.cycleMemory.end())
      std::printf(" after Close: pools %.0f (live %.0f), display %.0f, lists %.0f, heap in use %s, free %s",
                  close->second.end.pools, close->second.end.poolsLive, close->second.end.display,
                  close->second.end.lists, Figure(close->second.end.heapUsed).c_str(),
                  Figure(close->second.end.heapFree).c_str());
    std::printf("\n");
  }
  const auto first = side.cycleMemory.find({1, kClose});
  const auto last = side.cycleMemory.find({cycles, kClose});
  if (first != side.cycleMemory.end() && last != side.cycleMemory.end() && first->second.end.rss > 0)
    std::printf("  after Close %d against Close 1: %.0f / %.0f MiB = %+.1f%%\n", cycles, last->second.end.rss,
                first->second.end.rss, 100.0 * (last->second.end.rss / first->second.end.rss - 1));
}

// The Open-Smooth-Undo-Close cycles in one editor, this build's and the
// peer's.
bool RunCycles(int grid, const tagOPTIONS& options) {
  const std::string size = SizeName(grid);
  const std::vector<std::string> args = {"--side",   "editor", "--size",        std::to_string(grid),
                                         "--models", options.models,
                                         "--engine", options.engine == GLVE_OPENGL ? "opengl" : "software",
                                         "--cycles", std::to_string(options.cycles), "--cycles-only"};
  bool ok = true;
  tagSIDE side = RunSide(args);
  if (side.ok) {
    PrintCycles("this build", size, side, options.cycles);
  } else {
    std::printf("\n%s: the cycles failed: %s\n", size.c_str(), side.lines["failed"].c_str());
    ok = false;
  }
  if (!options.peer.empty()) {
    tagSIDE peer = RunSide(args, options.peer);
    if (peer.ok) {
      PrintCycles("the peer", size, peer, options.cycles);
    } else {
      std::printf("\n%s: the peer's cycles failed: %s\n", size.c_str(), peer.lines["failed"].c_str());
      ok = false;
    }
  }
  std::fflush(stdout);
  return ok;
}

// All rounds of one size, each side of each in a process of its own: the
// table and the account of the gaps.
bool RunSize(int grid, const tagOPTIONS& options) {
  const std::string size = SizeName(grid);
  const std::string model = ModelPath(options, grid);
  const int64_t triangles = HeightFieldTriangles(grid);
  if (!fs::exists(model) || static_cast<int64_t>(fs::file_size(model)) != 84 + 50 * triangles) {
    if (!WriteHeightFieldStl(model, grid)) {
      std::printf("%s: could not write %s\n", size.c_str(), model.c_str());
      return false;
    }
  }
  std::printf("\n== %s: %s, %s triangles, %d round(s); %s ==\n", size.c_str(), model.c_str(),
              Thousands(triangles).c_str(), options.rounds, LoadAverage().c_str());
  std::fflush(stdout);
  if (options.cyclesOnly) return RunCycles(grid, options);
  std::vector<tagRUN> edited[kCommands], core[kCommands], peered[kCommands];
  tagSIDE last, lastPeer;
  auto progress = [](const char* what, int round, const tagSIDE& side) {
    std::printf("round %d, %s:", round, what);
    for (int c = 0; c < kCommands; ++c)
      if (side.runs[c].ok) std::printf(" %s %.2f s;", kCommandNames[c], side.runs[c].seconds);
    const auto peak = side.lines.find("peak");
    std::printf(" peak resident %s MiB\n", peak != side.lines.end() ? peak->second.c_str() : "?");
    if (!side.ok) {
      const auto failed = side.lines.find("failed");
      int c = -1, at = 0;
      if (failed != side.lines.end() && std::sscanf(failed->second.c_str(), "%d %n", &c, &at) == 1 && c >= 0 &&
          c < kCommands)
        std::printf("  the %s's run failed: %s: %s\n", what, kCommandNames[c], failed->second.c_str() + at);
      else
        std::printf("  the %s's run failed (no figures)\n", what);
    }
    std::fflush(stdout);
  };
  for (int round = 1; round <= options.rounds; ++round) {
    std::vector<std::string> args = {"--side", "editor", "--size", std::to_string(grid), "--models", options.models,
                                     "--engine", options.engine == GLVE_OPENGL ? "opengl" : "software"};
    if (round == options.rounds) args.push_back("--account");
    if (options.allGaps) args.insert(args.end(), {"--gaps", "all"});
    if (options.pauses) args.push_back("--pauses");
    if (options.stacks) args.push_back("--stacks");
    // The peer's editor right beside this one's, first in every other
    // round.
    tagSIDE peer;
    auto runPeer = [&] {
      if (options.peer.empty()) return true;
      std::vector<std::string> peerArgs(args.begin(), args.begin() + 8);
      if (options.pauses) peerArgs.push_back("--pauses");
      peer = RunSide(peerArgs, options.peer);
      progress("peer's editor", round, peer);
      return peer.ok;
    };
    if (round % 2 == 0 && !runPeer()) return false;
    tagSIDE editor = RunSide(args);
    progress("editor", round, editor);
    if (!editor.ok) return false;
    if (round % 2 != 0 && !runPeer()) return false;
    if (!options.peer.empty()) {
      for (int c = 0; c < kCommands; ++c) peered[c].push_back(peer.runs[c]);
      if (round == options.rounds) lastPeer = std::move(peer);
    }
    const std::string fill = editor.lines.count("fill") != 0 ? editor.lines["fill"] : "0";
    tagSIDE document = RunSide({"--side", "document", "--size", std::to_string(grid), "--models", options.models,
                                "--fill", fill});
    progress("document", round, document);
    if (!document.ok) return false;
    for (int c = 0; c < kCommands; ++c) {
      edited[c].push_back(editor.runs[c]);
      core[c].push_back(document.runs[c]);
    }
    std::printf("  %s\n", LoadAverage().c_str());
    if (round == options.rounds) last = std::move(editor);
  }

  std::printf("\n%s engine, cut faces %s\n", last.lines["engine"].c_str(), last.lines["fill"] == "1" ? "filled" : "open");
  std::printf("%-11s %-4s %10s %9s %12s %10s %12s %9s %8s %8s  %s\n", "command", "size", "editor s", "core s",
              "editor/core", "beyond s", "longest gap", "gaps>250", "idle", "scans", "facets (objects) after");
  for (int c = 0; c < kCommands; ++c) {
    const double e = MedianOf(edited[c], &tagRUN::seconds), d = MedianOf(core[c], &tagRUN::seconds);
    const tagRUN& lastEdit = edited[c].back();
    const tagRUN& lastCore = core[c].back();
    char ratio[32];
    if (d >= 0.001)
      std::snprintf(ratio, sizeof ratio, "%.2f", e / d);
    else
      std::snprintf(ratio, sizeof ratio, "(core<1ms)");
    std::vector<double> gapsOver;
    for (const tagRUN& r : edited[c]) gapsOver.push_back(static_cast<double>(r.gaps.size()));
    auto counts = [](const tagRUN& r) { return Thousands(r.facets) + " (" + std::to_string(r.objects) + ")"; };
    const std::string after = lastEdit.facets == lastCore.facets && lastEdit.objects == lastCore.objects
                                  ? counts(lastEdit)
                                  : "editor " + counts(lastEdit) + ", document " + counts(lastCore);
    std::printf("%-11s %-4s %10.3f %9.3f %12s %10.3f %12.3f %9.0f %8ld %8s  %s\n", kCommandNames[c], size.c_str(), e, d,
                ratio, e - d, MedianOf(edited[c], &tagRUN::longestGap), Median(gapsOver), lastEdit.idlePasses,
                lastEdit.areaScans < 0 ? "n/a" : Thousands(lastEdit.areaScans).c_str(), after.c_str());
    if (c == kCut)
      std::printf("%-11s %-4s %10.3f  (of it, the panel's opening)\n", "", "", MedianOf(edited[c], &tagRUN::partSeconds));
  }
  std::printf("(medians of %d round(s); beyond: the editor's time past the document's work; idle passes, area "
              "scans, facets: the last round; %s)\n",
              options.rounds, LoadAverage().c_str());
  if (!options.peer.empty()) {
    std::printf("\nthis build against the peer (%s), editor seconds, medians of %d round(s) run side by side\n",
                options.peer.c_str(), options.rounds);
    std::printf("%-11s %-4s %10s %10s %10s   %-24s %s\n", "command", "size", "this s", "peer s", "this/peer",
                "per round this/peer", "page faults (last round) this / peer");
    for (int c = 0; c < kCommands; ++c) {
      const double e = MedianOf(edited[c], &tagRUN::seconds), q = MedianOf(peered[c], &tagRUN::seconds);
      std::string rounds;
      for (size_t r = 0; r < edited[c].size() && r < peered[c].size(); ++r) {
        char text[32];
        std::snprintf(text, sizeof text, " %.3f", peered[c][r].seconds > 0 ? edited[c][r].seconds / peered[c][r].seconds : 0.0);
        rounds += text;
      }
      std::printf("%-11s %-4s %10.3f %10.3f %10.3f  %-24s %ld / %ld\n", kCommandNames[c], size.c_str(), e, q,
                  q > 0 ? e / q : 0.0, rounds.c_str(), last.memory[c].faults, lastPeer.memory[c].faults);
    }
  }
  PrintMemory("this build", size, last);
  if (!options.peer.empty()) PrintMemory("the peer", size, lastPeer);
  // The editor against the document's work plus what its display needs:
  // the buffers, the compile of the display lists and the frames drawn on
  // the user-interface thread, from where its samples were.
  std::printf("\nthe last round against the document's work and the display's:\n");
  std::printf("%-11s %-4s %10s %9s %10s %22s %10s\n", "command", "size", "editor s", "core s", "display s",
              "editor/(core+display)", "the rest s");
  for (int c = 0; c < kCommands; ++c) {
    const double e = edited[c].back().seconds, d = core[c].back().seconds, shown = last.display[c];
    std::printf("%-11s %-4s %10.3f %9.3f %10.3f %22.2f %10.3f\n", kCommandNames[c], size.c_str(), e, d, shown,
                d + shown >= 0.001 ? e / (d + shown) : 0.0, e - d - shown);
  }
  int facets = 0;
  double rest[8] = {};
  if (std::sscanf(last.lines["rest"].c_str(), "%d %lf %lf %lf %lf %lf %lf %lf %lf", &facets, &rest[0], &rest[1],
                  &rest[2], &rest[3], &rest[4], &rest[5], &rest[6], &rest[7]) == 9) {
    auto perPass = [](double passes, double scans) {
      if (scans < 0) return std::string("n/a");
      if (passes <= 0) return std::string("no pass");
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", scans / passes);
      return std::string(text);
    };
    std::printf("at rest with the saved model (%s facets), 3 s each: pointer over the menu bar %.1f idle passes/s, "
                "%.1f%% of a core, area scans per pass %s; resting over the view %.1f idle passes/s, %.1f%% of a core, "
                "area scans per pass %s\n",
                Thousands(facets).c_str(), rest[0], 100 * rest[1], perPass(rest[2], rest[3]).c_str(), rest[4],
                100 * rest[5], perPass(rest[6], rest[7]).c_str());
  }
  std::printf("\nWhere the time went in round %d, %s, by where the user-interface thread was (a sample every "
              "10 ms), and the repaint gaps: the spans without a turn of the main loop, each over 250 ms told the "
              "same way\n%s",
              options.rounds, size.c_str(), last.account.c_str());
  std::fflush(stdout);
  return options.cycles > 0 ? RunCycles(grid, options) : true;
}

bool ParseOptions(int argc, char** argv, tagOPTIONS& options) {
  std::string size = "all";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--size") {
      size = value();
    } else if (a == "--rounds") {
      options.rounds = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--engine") {
      const std::string e = value();
      if (e != "opengl" && e != "software") return false;
      options.engine = e == "opengl" ? GLVE_OPENGL : GLVE_SOFTWARE;
    } else if (a == "--models") {
      options.models = value();
    } else if (a == "--gaps") {
      options.allGaps = value() == "all";
    } else if (a == "--stacks") {
      options.stacks = true;
    } else if (a == "--side") {
      options.side = value();
    } else if (a == "--account") {
      options.account = true;
    } else if (a == "--fill") {
      options.fill = std::atoi(value().c_str()) != 0 ? TRUE : FALSE;
    } else if (a == "--cycles") {
      options.cycles = std::max(0, std::atoi(value().c_str()));
    } else if (a == "--cycles-only") {
      options.cyclesOnly = true;
    } else if (a == "--pauses") {
      options.pauses = true;
    } else if (a == "--peer") {
      options.peer = value();
    } else {
      return false;
    }
  }
  if (size == "1m" || size == "all") options.grids.push_back(708);
  if (size == "3m" || size == "all") options.grids.push_back(1226);
  if (options.grids.empty()) {
    const int n = std::atoi(size.c_str());
    if (n < 3) return false;
    options.grids.push_back(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tagOPTIONS options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--size 1m|3m|all|N] [--rounds R] [--engine opengl|software] [--models DIR] "
                 "[--gaps all] [--stacks] [--cycles N [--cycles-only]] [--pauses] [--peer PATH]\n",
                 argv[0]);
    return 2;
  }
  if (options.side == "editor") return EditorSide(options);
  if (options.side == "document") return DocumentSide(options);
  bool ownModels = false;
  if (options.models.empty()) {
    char tmpl[] = "/tmp/zv_bench_commandsXXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    options.models = tmpl;
    ownModels = true;
  }
  fs::create_directories(options.models);
  std::printf("The editor's commands beside the document's own work; %s\n", LoadAverage().c_str());
  bool ok = true;
  for (int grid : options.grids) ok = RunSize(grid, options) && ok;
  std::printf("\n%s\n", LoadAverage().c_str());
  if (ownModels) fs::remove_all(options.models);
  return ok ? 0 : 1;
}
