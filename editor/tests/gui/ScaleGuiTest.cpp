// The editor on a scan-sized model as its user meets it, beside the same
// editor on a small one: resting over a view it takes no more of the
// processor, its menus open as quickly through the keys, asking the
// commands' state walks no vertex list, and until the frame that shows a
// change is drawn the status bar does not say "Ready".
//
// The pointer and the keys go through the X server's test extension; the
// status bar is read back from the X server by a thread of the test's own
// while the editor's thread draws.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Progress.h"
#include "editor/core/ViewModeCtrl.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/ProgressUI.h"
#include "glview/DrawThread.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "platform/StringTable.h"

#include "GuiTestSupport.h"


wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

using namespace guitest;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Processor time taken so far by the whole editor, and by this thread (the
// user-interface thread), in seconds.
double ProcessorSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

void MoveTo(const wxPoint& p) {
  FakeMotion(p);
  PumpUntil([&] { return wxGetMousePosition() == p; }, 2);
}

// The pointer moved onto the middle of the view as a hand moves it, then
// left there.
void RestOverTheView() {
  const wxRect view = View()->GetScreenRect();
  const wxPoint middle = view.GetPosition() + view.GetSize() / 2;
  for (int step = 8; step >= 0; --step) MoveTo(middle + wxPoint(step * 6, step * 4));
}

// The processor time the editor takes in `seconds` with the pointer at
// rest over the view and nothing to do.
double ProcessorAtRest(double seconds) {
  RestOverTheView();
  Pump(1);  // whatever the last move started has ended
  const double before = ProcessorSeconds(RUSAGE_SELF);
  Pump(seconds);
  return ProcessorSeconds(RUSAGE_SELF) - before;
}

wxMenu* EditMenu() {
  wxMenuBar* bar = App().GetMainFrame()->GetMenuBar();
  return bar->GetMenu(static_cast<size_t>(bar->FindMenu("Edit")));
}
bool IsShown(wxMenu* menu) { return gtk_widget_get_mapped(menu->m_menu) != 0; }

// The processor time of the user-interface thread from Alt+E, as a person
// presses it, until the Edit menu shows; the least of three openings.
double ProcessorToOpenTheEditMenu() {
  double least = 1e9;
  for (int i = 0; i < 3; ++i) {
    App().GetMainFrame()->Raise();
    Pump(0.2);
    const double before = ProcessorSeconds(RUSAGE_THREAD);
    FakeKey(XK_Alt_L, true);
    FakeKey(XK_e, true);
    FakeKey(XK_e, false);
    FakeKey(XK_Alt_L, false);
    EXPECT_TRUE(PumpUntil([] { return IsShown(EditMenu()); }, 10)) << "the Edit menu did not open";
    least = std::min(least, ProcessorSeconds(RUSAGE_THREAD) - before);
    FakeKey(XK_Escape, true);
    FakeKey(XK_Escape, false);
    PumpUntil([] { return !IsShown(EditMenu()); }, 5);
  }
  return least;
}

// One pass of the state of every command, as the toolkit asks it when idle
// and when a menu opens.
void AskEveryCommandsState() {
  CMainFrame* frame = App().GetMainFrame();
  frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  wxMenuBar* bar = frame->GetMenuBar();
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) bar->GetMenu(i)->UpdateUI(frame);
}

// What the small model gave.
double g_smallAtRest = 0, g_smallMenu = 0;

class ScaleGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    StartEditor(WriteBumpyGridStl(g_home + "/small.stl", 4));
    g_smallAtRest = ProcessorAtRest(3);
    g_smallMenu = ProcessorToOpenTheEditMenu();
    // About a million triangles: the size of the scans the editor is for.
    const std::string big = WriteBumpyGridStl(g_home + "/big.stl", 700);
    const int frames = View()->GetPresentedFrames();
    ASSERT_TRUE(App().OpenDocumentFile(big));
    ASSERT_TRUE(PumpUntil([&] {
      return Doc()->GetModel()->GetFacetCount(FALSE) > 900000 && View()->GetPresentedFrames() > frames;
    }, 300));
  }
  static void TearDownTestSuite() { StopEditor(); }
};

}  // namespace

TEST_F(ScaleGui, AtRestOverAViewTheScanTakesNoMoreOfTheProcessorThanASmallModel) {
  const double atRest = ProcessorAtRest(3);
  std::printf("at rest over the view, 3 s: %.3f s of the processor with 32 triangles, %.3f s with 980,000\n",
              g_smallAtRest, atRest);
  EXPECT_LE(atRest, g_smallAtRest + 0.1);
}

TEST_F(ScaleGui, TheEditMenuOpensAsQuicklyAsWithASmallModel) {
  const double menu = ProcessorToOpenTheEditMenu();
  std::printf("the Edit menu through Alt+E: %.1f ms of the processor with 32 triangles, %.1f ms with 980,000\n",
              g_smallMenu * 1000, menu * 1000);
  EXPECT_LE(menu, 2 * g_smallMenu + 0.02);
}

// The commands' state is known without a walk of the vertices while nothing
// changes; a change of the selection costs each object one walk at most.
TEST_F(ScaleGui, AskingTheCommandsStateWalksNoVertexListAtRest) {
  AskEveryCommandsState();
  uint64_t before = C3DObject::GetAreaScanCount();
  for (int i = 0; i < 10; ++i) AskEveryCommandsState();
  EXPECT_EQ(C3DObject::GetAreaScanCount() - before, 0u) << "walks in ten passes with nothing changed";

  const int objects = Doc()->GetModel()->GetObjCount();
  ASSERT_GT(objects, 0);
  C3DObject* object = Doc()->GetModel()->GetObjAt(0);
  (*object->m_pVertices)[object->m_pVertices->GetSize() / 2]->SetSelected(TRUE);
  before = C3DObject::GetAreaScanCount();
  AskEveryCommandsState();
  EXPECT_LE(C3DObject::GetAreaScanCount() - before, static_cast<uint64_t>(objects)) << "walks in the pass after a change";
  before = C3DObject::GetAreaScanCount();
  for (int i = 0; i < 10; ++i) AskEveryCommandsState();
  EXPECT_EQ(C3DObject::GetAreaScanCount() - before, 0u) << "walks in the ten passes after it";
  object->SelectArea(FALSE);
}

// Select All on the scan: the frame that shows it takes a second or more
// on the user-interface thread. Meanwhile the status bar, as the X server
// shows it, says "Please wait" (nothing else: no bar, no Cancel that could
// not answer), and "Ready" once the frame is there.
TEST_F(ScaleGui, UntilTheFrameOfAChangeIsDrawnTheStatusBarSaysSo) {
  CProgStatusBar* bar = App().GetMainFrame()->GetProgStatusBar();
  ASSERT_NE(bar, nullptr);
  RestOverTheView();
  Pump(0.5);
  const wxRect r = bar->GetScreenRect();
  auto shown = [&] {
    const wxImage image = ScreenshotOf(r);
    return std::vector<unsigned char>(image.GetData(), image.GetData() + 3 * r.GetWidth() * r.GetHeight());
  };
  const std::vector<unsigned char> ready = shown();
  bar->HoldBusyText(WxString(IDS_PLEASE_WAIT));
  // A prompt meanwhile (a tool mode left as a cut ends) waits for the end.
  App().GetMainFrame()->SetStatusText(WxString(AFX_IDS_IDLEMESSAGE));
  Pump(0.3);
  const std::vector<unsigned char> busy = shown();
  bar->ReleaseBusyText();
  Pump(0.3);
  ASSERT_NE(ready, busy);
  ASSERT_EQ(shown(), ready);

  struct Sample {
    Clock::time_point at;
    bool busy, ready;
  };
  std::vector<Sample> samples;
  std::mutex lock;
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    Display* display = XOpenDisplay(nullptr);
    while (!stop) {
      XImage* x = XGetImage(display, DefaultRootWindow(display), r.GetX(), r.GetY(), static_cast<unsigned>(r.GetWidth()),
                            static_cast<unsigned>(r.GetHeight()), AllPlanes, ZPixmap);
      if (x != nullptr) {
        std::vector<unsigned char> rgb;
        rgb.reserve(busy.size());
        for (int y = 0; y < r.GetHeight(); ++y)
          for (int xx = 0; xx < r.GetWidth(); ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                   static_cast<unsigned char>(p)});
          }
        XDestroyImage(x);
        std::lock_guard<std::mutex> guard(lock);
        samples.push_back({Clock::now(), rgb == busy, rgb == ready});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
  });
  const int frames = View()->GetPresentedFrames();
  const Clock::time_point pressed = Clock::now();
  FakeKey(XK_Control_L, true);
  FakeKey(XK_a, true);
  FakeKey(XK_a, false);
  FakeKey(XK_Control_L, false);
  const bool drawn = PumpUntil([&] { return View()->GetPresentedFrames() > frames; }, 120);
  const Clock::time_point done = Clock::now();
  Pump(0.5);
  stop = true;
  watcher.join();
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(Doc()->GetModel()->GetObjAt(0)->IsSelected());
  // From a moment after the key, for the command's own work, until the
  // frame was there.
  const Clock::time_point from = pressed + std::chrono::milliseconds(300), to = done - std::chrono::milliseconds(50);
  int during = 0, busyDuring = 0;
  for (const Sample& s : samples) {
    if (s.at < from || s.at > to) continue;
    ++during;
    busyDuring += s.busy ? 1 : 0;
  }
  std::printf("the frame after Select All: %.2f s; %d looks at the status bar meanwhile, %d of them \"Please wait\"\n",
              std::chrono::duration<double>(done - pressed).count(), during, busyDuring);
  EXPECT_GT(during, 0) << "the frame came too soon to look at the status bar while it was drawn";
  EXPECT_EQ(busyDuring, during);
  EXPECT_EQ(shown(), ready) << "the status bar after the frame";
}

namespace {

// Counts the progresses begun, each shown as the editor shows it.
class CCountedSink : public IProgressSink {
 public:
  CCountedSink(std::unique_ptr<IProgressSink> shown, int& begun) : m_shown(std::move(shown)), m_begun(begun) {}
  bool Begin(const std::string& text, int lower, int upper, int step, bool allowCancel) override {
    ++m_begun;
    return m_shown->Begin(text, lower, upper, step, allowCancel);
  }
  void Restart(const std::string& text, int lower, int upper, int step, bool allowCancel) override {
    m_shown->Restart(text, lower, upper, step, allowCancel);
  }
  void SetRange(int lower, int upper, int step, bool allowCancel) override {
    m_shown->SetRange(lower, upper, step, allowCancel);
  }
  void Show(int pos, bool final) override { m_shown->Show(pos, final); }
  bool CheckCancel() override { return m_shown->CheckCancel(); }
  void KeepAlive(bool withInput) override { m_shown->KeepAlive(withInput); }
  void End() override { m_shown->End(); }
  void ShowCancelled() override { m_shown->ShowCancelled(); }

 private:
  std::unique_ptr<IProgressSink> m_shown;
  int& m_begun;
};

// Pixels that differ markedly between two pictures of the same size.
int PixelsChanged(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return 0;
  int n = 0;
  const unsigned char *p = a.GetData(), *q = b.GetData();
  for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i, p += 3, q += 3)
    n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
  return n;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// The scan selected and dragged in Move mode through the X server: none of
// the drag's moves begins a progress (a "Please wait" with its gauge and
// Cancel in the status bar, made and destroyed each time), each move is
// shown by its frame, and the whole drag is one change, which Undo (Ctrl+Z)
// takes back. Prints the time a move takes until its frame is shown,
// beside a whole frame of the scan.
TEST_F(ScaleGui, ADragOfTheScanBeginsNoProgressAndIsOneChange) {
  C3DObject* scan = Doc()->GetModel()->GetObjAt(0);
  if (!scan->IsSelected()) {
    const int frames = View()->GetPresentedFrames();
    FakeKey(XK_Control_L, true);
    FakeKey(XK_a, true);
    FakeKey(XK_a, false);
    FakeKey(XK_Control_L, false);
    ASSERT_TRUE(PumpUntil([&] { return scan->IsSelected() && View()->GetPresentedFrames() > frames; }, 120));
  }
  SendCommand(ID_MODE_MOVE);
  ASSERT_EQ(View()->GetModes()->GetMode(), VM_MOVE);
  int begun = 0;
  struct Restore {
    ProgressSinkFactory previous;
    ~Restore() { SetProgressSinkFactory(std::move(previous)); }
  } restore{SetProgressSinkFactory(nullptr)};
  SetProgressSinkFactory([&begun, shown = restore.previous] {
    return std::make_unique<CCountedSink>(shown ? shown() : std::make_unique<CNullProgressSink>(), begun);
  });
  const tagTMATRIX before = scan->m_matrix;
  const int cells = Doc()->GetUndoMgr().GetTop();
  const wxImage pictureBefore = ScreenshotOf(View()->GetScreenRect());
  // From the middle of the perspective screen.
  const RECT32& screen = *View()->GetScreenCtrl()->GetScreen(0)->GetViewportRect();
  const wxPoint from = View()->ClientToScreen(wxPoint((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2));
  MoveTo(from);
  Sim().MouseDown();
  // Whatever fails, the button comes up again.
  struct Release {
    ~Release() {
      if (View()->GetModes()->IsLeftButtonHeld()) {
        Sim().MouseUp();
        PumpUntil([] { return !View()->GetModes()->IsLeftButtonHeld(); }, 60);
      }
    }
  } release;
  ASSERT_TRUE(PumpUntil([] { return View()->GetModes()->IsLeftButtonHeld(); }, 60));
  std::vector<double> moves;
  // Eight moves, each until its frame is shown (a frame may take seconds).
  constexpr int kWaited = 8;
  for (int k = 1; k <= kWaited; ++k) {
    const tagTMATRIX was = scan->m_matrix;
    const int frames = View()->GetPresentedFrames();
    const Clock::time_point sent = Clock::now();
    FakeMotion(from + wxPoint(4 * k, 2 * k));
    ASSERT_TRUE(PumpUntil([&] {
      return std::memcmp(scan->m_matrix.m, was.m, sizeof was.m) != 0 && View()->GetPresentedFrames() > frames;
    }, 120)) << "move " << k << " was not shown";
    moves.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
  }
  // Twenty more as a hand makes them, one every 20 ms whatever was drawn,
  // and the button let go: until the release is taken and its frame drawn.
  const int framesBefore = View()->GetPresentedFrames();
  const Clock::time_point handStart = Clock::now();
  for (int k = kWaited + 1; k <= kWaited + 20; ++k) {
    FakeMotion(from + wxPoint(4 * k, 2 * k));
    PumpUntil([&] { return Clock::now() - handStart >= std::chrono::milliseconds(20 * (k - kWaited)); });
  }
  Sim().MouseUp();
  ASSERT_TRUE(PumpUntil([] {
    return !View()->GetModes()->IsLeftButtonHeld() && !View()->IsDirty() && !GLViewDrawThread().IsRunning();
  }, 120));
  const double handSeconds = std::chrono::duration<double>(Clock::now() - handStart).count();
  const int handFrames = View()->GetPresentedFrames() - framesBefore;
  EXPECT_EQ(begun, 0) << "progresses begun by the drag";
  // The scan shows where the drag left it.
  const wxImage pictureAfter = ScreenshotOf(View()->GetScreenRect());
  pictureBefore.SaveFile(ShotPath("drag-before.png"), wxBITMAP_TYPE_PNG);
  pictureAfter.SaveFile(ShotPath("drag-after.png"), wxBITMAP_TYPE_PNG);
  EXPECT_GT(PixelsChanged(pictureBefore, pictureAfter), 1000) << "the picture did not change";
  EXPECT_EQ(Doc()->GetUndoMgr().GetTop(), cells + 1);
  EXPECT_NE(std::memcmp(scan->m_matrix.m, before.m, sizeof before.m), 0);

  // A whole frame of the scan, for comparison.
  std::vector<double> frames;
  for (int k = 0; k < 3; ++k) {
    const int presented = View()->GetPresentedFrames();
    const Clock::time_point asked = Clock::now();
    Doc()->UpdateAllViews(nullptr, HINT_REDRAW);
    ASSERT_TRUE(PumpUntil([&] { return View()->GetPresentedFrames() > presented; }, 120));
    frames.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
  }
  std::printf("a move of the drag until its frame is shown: %.0f ms (median of %zu); a whole frame: %.0f ms; "
              "20 moves at a hand's pace and the release: %.1f s until the release's frame was drawn, %d frames\n",
              Median(moves) * 1000, moves.size(), Median(frames) * 1000, handSeconds, handFrames);

  FakeKey(XK_Control_L, true);
  FakeKey(XK_z, true);
  FakeKey(XK_z, false);
  FakeKey(XK_Control_L, false);
  EXPECT_TRUE(PumpUntil([&] { return std::memcmp(scan->m_matrix.m, before.m, sizeof before.m) == 0; }, 120))
      << "Undo did not take the drag back";
  SendCommand(ID_MODE_ROTATE_EYE);
}
