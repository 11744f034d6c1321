// A software frame that would run for minutes (thousands of large
// translucent triangles over every pixel) never keeps the user waiting: a
// key that changes the view, pressed through the X server's test extension
// from a thread of its own while the frame runs, stops it within 100 ms and
// the next frame starts, on one thread and on all the cores. On a machine
// busy with other work the 100 ms stretch as a thread's share of a core
// shrinks, measured around each key.

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "base/testsupport/ScopedThreads.h"
#include "document/ObjManager.h"
#include "editor/core/ViewModeCtrl.h"
#include "editor/res/ResourceIds.h"
#include "editor/wx/DialogSupport.h"
#include "glview/DrawThread.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"

#include "GuiTestSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

using namespace guitest;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// How many times longer than its processor time a thread takes on this
// machine just now (at least 1): the clock time it needs for 20 ms of
// work. Waits for other threads stretch about as much.
double SlowdownNow() {
  const double cpuStart = ThreadCpuMs();
  const Clock::time_point start = Clock::now();
  volatile unsigned sink = 0;
  double cpu = 0;
  while (cpu < 20) {
    for (unsigned i = 0; i < 10000; ++i) sink = sink + i;
    cpu = ThreadCpuMs() - cpuStart;
  }
  return std::max(1.0, MsSince(start) / cpu);
}

// A binary STL of `count` triangles, each half of a 100 x 100 square (the
// lower left and the upper right half in turn), their corners at random
// depths: every pixel they cover stacks about count / 2 layers, every row
// of the square as wide as the square.
std::string WriteLargeTriangles(const std::string& name, int count) {
  const std::string path = g_home + "/" + name;
  std::ofstream out(path, std::ios::binary);
  const std::string header(80, ' ');
  out.write(header.data(), 80);
  const uint32_t n = static_cast<uint32_t>(count);
  out.write(reinterpret_cast<const char*>(&n), 4);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> depth(0, 100);
  const char nothing[12] = {};
  for (int t = 0; t < count; ++t) {
    const float c = t % 2 == 0 ? 0 : 100;
    const float corners[9] = {c, c, depth(rng), 100 - c, c, depth(rng), c, 100 - c, depth(rng)};
    out.write(nothing, 12);
    out.write(reinterpret_cast<const char*>(corners), sizeof corners);
    out.write(nothing, 2);
  }
  return path;
}

class FramesGui : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    // A small grid to turn, among the triangles.
    const std::string small = g_home + "/small.stl";
    WriteGrid(small, 4, 5);
    StartEditor(small);
  }
  static void TearDownTestSuite() { StopEditor(); }
};

// Presses and releases a key through the X server from a thread of its
// own; returns when the server has it, with the moment it was sent.
Clock::time_point PressKey(KeySym key) {
  Clock::time_point sent;
  std::thread hand([&] {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const KeyCode code = XKeysymToKeycode(display, key);
    sent = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
  });
  hand.join();
  return sent;
}

}  // namespace

TEST_F(FramesGui, AKeyStopsAFrameOfManyTranslucentTrianglesAtOnceAndTheNextFrameStarts) {
  CRecordingMessageSink messages(IDYES);
  CScopedMessageSink scope(&messages);
  CQueuedFileDialogs files;
  IFileDialogs* oldFiles = SetFileDialogs(&files);
  files.paths.push_back(WriteLargeTriangles("layers.stl", 12000));
  SendCommand(ID_IMPORT_STL);
  SetFileDialogs(oldFiles);
  C3DObjManager* model = Doc()->GetModel();
  ASSERT_EQ(model->GetObjCount(), 2);
  // The grid selected, the triangles not: they are drawn translucent.
  model->SelectAllObjs(FALSE);
  model->SelectObjAt(0, TRUE);
  Doc()->UpdateAllViews(nullptr, HINT_INIT_VIEW);
  // The top screen alone, shaded: the square's rows as wide as they come.
  SendCommand(ID_VIEW_TOP);
  SendCommand(ID_VIEW_FIT);
  SendCommand(ID_VIEW_RENDERING);
  View()->GetModes()->SetMode(VM_ROTATE);
  SwitchEngine(GLVE_SOFTWARE);
  View()->SetFocus();
  Pump(0.3);
  ASSERT_EQ(View()->GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);

  CDrawThreadCtrl& frames = GLViewDrawThread();
  for (const char* threads : {"1", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(threads != nullptr ? "one thread" : "all threads");
    CScopedThreads use(threads);
    // A frame on these threads: the arrow key turns the grid.
    PressKey(XK_Left);
    ASSERT_TRUE(PumpUntil([&] { return frames.IsRunning() && View()->GetModes()->GetMode() == VM_ROTATE; }, 30));
    for (int press = 0; press < 3; ++press) {
      // Well into the frame, which would run for long yet.
      const uint64_t running = frames.GetSerial();
      Pump(0.5);
      ASSERT_TRUE(frames.IsRunning());
      ASSERT_EQ(frames.GetSerial(), running) << "the frame ended or was replaced on its own";
      const int presented = View()->GetPresentedFrames();
      double slowdown = SlowdownNow();
      const Clock::time_point sent = PressKey(XK_Left);
      // The next frame starts once the running one has stopped.
      double started = -1;
      const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < end) {
        while (g_main_context_iteration(nullptr, 0)) {
        }
        wxTheApp->ProcessPendingEvents();
        if (frames.GetSerial() > running) {
          started = MsSince(sent);
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_GE(started, 0) << "no frame started after the key";
      slowdown = std::max(slowdown, SlowdownNow());
      EXPECT_LT(started, 100 * slowdown) << "the frame took " << started << " ms to stop for the next, "
                                         << "threads running " << slowdown << " times slower than alone";
      std::printf("%s, key %d: the next frame started %.1f ms after the key (threads %.1f times slower than alone)\n",
                  threads != nullptr ? "one thread" : "all threads", press + 1, started, slowdown);
      EXPECT_TRUE(frames.IsRunning());
      EXPECT_EQ(View()->GetPresentedFrames(), presented);  // the stopped frame is never shown
    }
  }
  // Everything selected, nothing is translucent: the next frame is shown.
  SendCommand(ID_SELECT_ALL);
  ASSERT_TRUE(WaitForNewFrame());
  EXPECT_TRUE(messages.m_entries.empty());
  Screenshot(App().GetMainFrame()).SaveFile(ShotPath("after-translucent-frames.png"), wxBITMAP_TYPE_PNG);
}
