// The base 3D view over a window stand-in: update hints, paints in both
// engines, frames of the drawing thread coming back through the event
// queue, the leave timer driven by its events, feedback on the kept
// picture, printing.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "GLTestSupport.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr COLORREF kTop = 0x403020, kBottom = 0x403020;

// The window: GL through OSMesa, everything else recorded.
class CFakeWindow : public IGLViewWindow {
 public:
  explicit CFakeWindow(COffscreenGL& gl) : m_gl(gl) {}

  SIZE32 GetClientSize() const override { return size; }
  void Invalidate() override { ++invalidated; }
  BOOL MakeCurrent() override { return m_gl.MakeCurrent() ? TRUE : FALSE; }
  void SwapBuffers() override { ++swaps; }
  void ShowPicture(const CRasterSurface& picture) override {
    ++shown;
    lastShown = picture;
  }
  void PostTask(std::function<void()> task) override { queue.push_back(std::move(task)); }
  BOOL SetTimer(int id, int ms) override {
    timers.push_back({id, ms});
    return timerWorks;
  }
  void KillTimer(int id) override { killed.push_back(id); }
  BOOL IsCursorOverClient() const override { return cursorInside; }
  void SetCursor(int id) override { cursor = id; }
  void UpdateCursor() override { ++cursorUpdates; }
  void PaintPending() override {
    ++paintsPending;
    if (onPaintPending) onPaintPending();
  }
  void SetBusy(BOOL busy) override { busyCalls.push_back(busy); }
  void CaptureMouse() override { captured = true; }
  void ReleaseMouse() override { captured = false; }
  BOOL GetPrinterPageTwips(SIZE32& page) const override {
    page = {11906, 16838};  // A4
    return TRUE;
  }

  // Runs what was posted, as the event loop would.
  int Pump() {
    int n = 0;
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
      ++n;
    }
    return n;
  }

  SIZE32 size{kW, kH};
  int invalidated = 0, swaps = 0, shown = 0, cursor = 0, cursorUpdates = 0, paintsPending = 0;
  std::function<void()> onPaintPending;
  CRasterSurface lastShown;
  std::deque<std::function<void()>> queue;
  std::vector<std::pair<int, int>> timers;
  std::vector<int> killed;
  std::vector<BOOL> busyCalls;
  BOOL timerWorks = TRUE, cursorInside = TRUE;
  bool captured = false;

 private:
  COffscreenGL& m_gl;
};

// A device that cannot start.
class CBrokenDevice : public CGLViewDevice {
 public:
  BOOL Initialize(IGLViewHost*, CDC*) override { return FALSE; }
};

// A buffer whose drawing runs out of memory while `armed`: reading its
// vertices or polygons raises the framework's memory exception, as a
// failed allocation in the middle of a frame does.
class CFailingBuffer : public CGLViewVertexBuffer {
 public:
  static inline std::atomic<bool> armed{false};
  IGLViewVertexArray* GetVertexArray() const override {
    Check();
    return CGLViewVertexBuffer::GetVertexArray();
  }
  CGLViewIndexArray* GetIndexArray() const override {
    Check();
    return CGLViewVertexBuffer::GetIndexArray();
  }

 private:
  static void Check() {
    if (armed) AfxThrowMemoryException();
  }
};

// A view of one sphere, with a box that fails when armed (`failing`) and
// `layers` transparent squares as large as the window.
class CSceneView : public C3DGLView {
 public:
  int engine = GLVE_OPENGL;
  bool quad = false;
  bool broken = false;
  bool failing = false;
  int layers = 0;
  int grid = 0;  // points a side of a grid of triangles beside the sphere
  int devicesMade = 0;
  int markAsks = 0;  // presents of the scene with what is drawn over it

  void GetBackColors(COLORREF& top, COLORREF& bottom) const override { top = kTop, bottom = kBottom; }
  BOOL GetMarkParams(tagGLVIEW_MARK_PARAMS&) override {
    ++markAsks;
    return FALSE;
  }
  IGLViewDevice* CreateDevice() override {
    ++devicesMade;
    if (broken) return new CBrokenDevice;
    if (quad) return new CGLViewMultiDevice;
    return new CGLViewDevice;
  }
  void CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers) override {
    AddSphere(*buffers, {0, 0, 0}, 100, 24, 12, 0x20C0F0);
    if (grid > 0) AddGrid(*buffers, grid, 400, false, 0xE0E0E0);
    if (failing) {
      auto* b = new CFailingBuffer;
      b->Create(GLVB_POLYGONS, 4, 1);
      const TVECTOR corners[4] = {{-50, -50, 120}, {50, -50, 120}, {50, 50, 120}, {-50, 50, 120}};
      for (int i = 0; i < 4; ++i) b->SetVertex(i, corners[i], nullptr);
      const int quad[4] = {0, 1, 2, 3};
      b->SetIndex(0, quad, 4, 1, nullptr);
      buffers->AddBuffer(b, nullptr);
    }
    for (int k = 0; k < layers; ++k) {
      IGLViewVertexBuffer* b = buffers->CreateBuffer(GLVB_POLYGONS, 4, 1);
      const float z = -100.0f + 10.0f * k;
      const TVECTOR corners[4] = {{-400, -300, z}, {400, -300, z}, {400, 300, z}, {-400, 300, z}};
      for (int i = 0; i < 4; ++i) b->SetVertex(i, corners[i], nullptr);
      const int quad[4] = {0, 1, 2, 3};
      b->SetIndex(0, quad, 4, 1, nullptr);
      b->SetMaterial(MaterialOf(0x4080C0, 0.2f));
      buffers->AddBuffer(b, nullptr);
    }
  }
  void GetDrawEngineType(int& type) override { type = engine; }
};

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no off-screen GL context";
    view.SetDrawThread(&thread);
    // Completions come back through the window's event queue.
    thread.SetPoster([this](std::function<void()> task) { window.PostTask(std::move(task)); });
  }
  void TearDown() override { view.OnDestroy(); }

  // Waits for a threaded frame to finish on its own (it is never stopped).
  void WaitForFrame() {
    for (int i = 0; i < 20000 && thread.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(250));
    ASSERT_FALSE(thread.IsRunning());
  }
  int Covered(const CRasterSurface& s) { return CountOf(Coverage(s, kTop)); }

  COffscreenGL gl{kW, kH};
  CFakeWindow window{gl};
  CDrawThreadCtrl thread;
  CSceneView view;
};

TEST_F(View, InitialUpdateAndPaintsInOpenGL) {
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  ASSERT_NE(view.GetDevice(), nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  EXPECT_GE(window.invalidated, 1);
  EXPECT_EQ(window.busyCalls, (std::vector<BOOL>{TRUE, FALSE}));
  view.OnPaint();
  EXPECT_EQ(window.swaps, 1);
  EXPECT_EQ(window.queue.size(), 0u);  // OpenGL frames are drawn inline
  const CRasterSurface first = view.GetPicture();
  SavePicture(first, "view_gl");
  EXPECT_GT(Covered(first), 5000);
  EXPECT_EQ(first.GetPixel(kW - 3, 3), kTop);
  EXPECT_TRUE(first == gl.Picture());  // the kept picture is what GL shows
  // A paint the view did not ask for (the toolkit lost the window's
  // pixels) shows the kept picture: nothing is drawn again, not even the
  // marks over the scene.
  auto& engine = dynamic_cast<CGLViewOpenGLDrawEngine&>(
      *dynamic_cast<CGLViewBaseDevice*>(view.GetDevice())->GetDrawEngine());
  const int renders = engine.GetRenderCount();
  const int asks = view.markAsks, shown = window.shown;
  ASSERT_GE(asks, 1);
  view.OnPaint();
  EXPECT_EQ(engine.GetRenderCount(), renders);
  EXPECT_EQ(view.markAsks, asks);
  EXPECT_EQ(window.swaps, 1);
  EXPECT_EQ(window.shown, shown + 1);
  EXPECT_TRUE(window.lastShown == first);
  // Asked for (what is drawn over the scene changed), the paint presents
  // the kept scene again with its marks and overlays.
  view.OnUpdate(nullptr, GLVH_OVERLAY, nullptr);
  view.OnPaint();
  EXPECT_EQ(engine.GetRenderCount(), renders);
  EXPECT_EQ(view.markAsks, asks + 1);
  EXPECT_EQ(window.swaps, 2);
  EXPECT_TRUE(view.GetPicture() == first);
  view.OnPaint();
  EXPECT_EQ(view.markAsks, asks + 1);
}

// A frame drawn on this thread keeps the window painted between its
// pieces: a paint meanwhile shows the last picture, starts no frame, and
// the frame ends as if nothing had come between.
TEST_F(View, APaintWhileAFrameIsDrawnShowsTheLastPictureAndTheFrameEndsWhole) {
  view.grid = 400;
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  auto& engine = dynamic_cast<CGLViewOpenGLDrawEngine&>(
      *dynamic_cast<CGLViewBaseDevice*>(view.GetDevice())->GetDrawEngine());
  engine.SetFrameKeepAlivePeriod(0);
  EXPECT_TRUE(view.IsInlineFrameDue());
  view.OnPaint();
  EXPECT_FALSE(view.IsInlineFrameDue());
  const CRasterSurface wire = view.GetPicture();
  ASSERT_GT(Covered(wire), 5000);
  const int renders = engine.GetRenderCount();

  // The window's paints come while the next frame is drawn.
  int nested = 0, shownBefore = window.shown;
  bool dueInside = true;
  window.onPaintPending = [&] {
    ++nested;
    dueInside = dueInside && view.IsInlineFrameDue();
    view.OnPaint();
  };
  view.GetDevice()->GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_SHADED);
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  EXPECT_TRUE(view.IsInlineFrameDue());
  view.OnPaint();
  window.onPaintPending = nullptr;
  EXPECT_GE(nested, 1) << "the frame let no paint through";
  EXPECT_FALSE(dueInside) << "a frame was due inside the frame";
  EXPECT_EQ(window.shown - shownBefore, nested) << "each paint meanwhile shows the last picture";
  EXPECT_TRUE(window.lastShown == wire);
  EXPECT_EQ(engine.GetRenderCount(), renders + 1);
  const CRasterSurface interrupted = view.GetPicture();
  EXPECT_FALSE(interrupted == wire);
  // Drawn again with nothing between: the same.
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  view.OnPaint();
  EXPECT_TRUE(view.GetPicture() == interrupted);
  EXPECT_TRUE(gl.Picture() == interrupted);
}

TEST_F(View, SoftwareFramesComeBackThroughTheEventQueueAndOnlyTheLastShows) {
  view.engine = GLVE_SOFTWARE;
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  ASSERT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  view.GetDevice()->GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_WIRE);
  view.OnPaint();  // starts a frame on the drawing thread
  EXPECT_TRUE(view.IsDrawing());
  EXPECT_TRUE(view.OnSetCursor({5, 5}));
  EXPECT_EQ(window.cursor, GLVIEW_CURSOR_APPSTARTING);
  WaitForFrame();
  EXPECT_EQ(window.shown, 0);  // the worker never shows anything itself
  ASSERT_EQ(window.queue.size(), 1u);
  // A newer frame before the first one's completion ran.
  view.GetDevice()->GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_SHADED);
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  view.OnPaint();
  WaitForFrame();
  ASSERT_EQ(window.queue.size(), 2u);
  window.Pump();
  EXPECT_EQ(window.shown, 1);
  EXPECT_FALSE(view.IsDrawing());
  EXPECT_FALSE(view.OnSetCursor({5, 5}));
  SavePicture(view.GetPicture(), "view_soft");
  // The shaded frame: the sphere is filled, its middle lit.
  EXPECT_GT(Covered(view.GetPicture()), 5000);
  EXPECT_TRUE(view.GetPicture() == window.lastShown);
}

TEST_F(View, WithoutAContextTheViewDrawsInSoftwareUntilOneComes) {
  view.OnCreate(&window, FALSE);
  view.OnInitialUpdate();
  ASSERT_NE(view.GetDevice(), nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  view.OnOpenGLReady();
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  view.OnPaint();
  EXPECT_EQ(window.swaps, 1);
  EXPECT_GT(Covered(view.GetPicture()), 5000);
  // And the engine switches back and forth at run time.
  view.engine = GLVE_SOFTWARE;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
}

TEST_F(View, AFailedStartIsReportedOnceAndLeavesNoDevice) {
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  view.broken = true;
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  EXPECT_EQ(view.GetDevice(), nullptr);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "Cannot initialize Device");
  EXPECT_EQ(sink.m_entries[0].title, "3DGLView");
  EXPECT_EQ(sink.m_entries[0].type & MB_ICONERROR, MB_ICONERROR);
  view.OnPaint();
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  view.OnPaint();
  EXPECT_EQ(window.swaps + window.shown, 0);
  EXPECT_EQ(sink.m_entries.size(), 1u);

  view.broken = false;
  view.engine = 7;
  view.OnInitialUpdate();
  EXPECT_EQ(view.GetDevice(), nullptr);
  ASSERT_EQ(sink.m_entries.size(), 2u);
  EXPECT_EQ(sink.m_entries[1].text, "Cannot select DrawEngine");
}

TEST_F(View, DraftHintsDrawInlineWithoutTheBusyCursor) {
  view.engine = GLVE_SOFTWARE;
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  window.busyCalls.clear();
  view.OnUpdate(nullptr, GLVH_REDRAW | GLVH_DRAFT, nullptr);
  EXPECT_TRUE(window.busyCalls.empty());
  EXPECT_TRUE(view.IsDrafting());
  view.OnPaint();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(window.queue.empty());
  EXPECT_EQ(window.shown, 1);
  EXPECT_GT(Covered(view.GetPicture()), 1000);
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  EXPECT_FALSE(view.IsDrafting());
  EXPECT_EQ(window.busyCalls, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST_F(View, ThePrintAreaKeepsItsWidthAndTakesTheWindowsShape) {
  view.OnCreate(&window, TRUE);
  EXPECT_EQ(view.GetPrintRect(), (RECT32{0, 0, 11906, 16838}));
  view.SetPrintRect({100, 200, 14500, 9000});
  view.OnSize(SIZE_RESTORED, 400, 300);
  EXPECT_EQ(view.GetPrintRect(), (RECT32{100, 200, 14500, 200 + 10800}));
  view.OnSize(SIZE_RESTORED, 3, 2);
  EXPECT_EQ(view.GetPrintRect().bottom, 200 + 9600);
  view.OnSize(SIZE_MINIMIZED, 400, 0);
  EXPECT_EQ(view.GetPrintRect().bottom, 200 + 9600);
}

TEST_F(View, TheLeaveTimerPostsOneLeaveWhenTheCursorIsGoneAndRestsWithThePointer) {
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  view.OnMouseMove(0, {10, 10});
  view.OnMouseMove(0, {11, 10});
  ASSERT_EQ(window.timers.size(), 1u);
  EXPECT_EQ(window.timers[0], (std::pair<int, int>{GLVIEW_LEAVE_TIMER_ID, 100}));
  EXPECT_TRUE(view.IsMouseTracking());
  // Ticks while the pointer moves over the window do nothing.
  view.OnTimer(GLVIEW_LEAVE_TIMER_ID);
  view.OnMouseMove(0, {12, 10});
  view.OnTimer(GLVIEW_LEAVE_TIMER_ID);
  EXPECT_TRUE(window.killed.empty());
  EXPECT_TRUE(window.queue.empty());
  // A whole period without a move: the timer rests, and nothing is posted.
  view.OnTimer(GLVIEW_LEAVE_TIMER_ID);
  EXPECT_EQ(window.killed, std::vector<int>{GLVIEW_LEAVE_TIMER_ID});
  EXPECT_TRUE(window.queue.empty());
  EXPECT_TRUE(view.IsMouseTracking());
  // The window telling of a leave (or a button) wakes it; the first tick
  // after the pointer left kills it and posts one leave.
  view.WakeLeaveTimer();
  EXPECT_EQ(window.timers.size(), 2u);
  window.cursorInside = FALSE;
  view.OnTimer(GLVIEW_LEAVE_TIMER_ID);
  EXPECT_EQ(window.killed, (std::vector<int>{GLVIEW_LEAVE_TIMER_ID, GLVIEW_LEAVE_TIMER_ID}));
  EXPECT_FALSE(view.IsMouseLeft());
  EXPECT_EQ(window.Pump(), 1);
  EXPECT_TRUE(view.IsMouseLeft());
  EXPECT_FALSE(view.IsMouseTracking());
  // Woken after the leave, it stays still; coming back starts it again.
  view.WakeLeaveTimer();
  EXPECT_EQ(window.timers.size(), 2u);
  window.cursorInside = TRUE;
  view.OnMouseMove(0, {12, 10});
  EXPECT_FALSE(view.IsMouseLeft());
  EXPECT_EQ(window.timers.size(), 3u);
}

TEST_F(View, AFailingLeaveTimerIsReported) {
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  view.OnCreate(&window, TRUE);
  window.timerWorks = FALSE;
  view.OnMouseMove(0, {10, 10});
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "TrackMouseEvent Failed");
  EXPECT_EQ(sink.m_entries[0].title, "Mouse Leave");
  EXPECT_FALSE(view.IsMouseTracking());
}

TEST_F(View, SplitterFeedbackIsDrawnOnTheKeptPictureAndUndoesItself) {
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(engine);
    CSceneView v;
    v.SetDrawThread(&thread);
    v.engine = engine;
    v.quad = true;
    v.OnCreate(&window, TRUE);
    v.OnInitialUpdate();
    v.OnUpdate(nullptr, GLVH_REDRAW | GLVH_DRAFT, nullptr);  // inline in both engines
    v.OnPaint();
    const CRasterSurface before = v.GetPicture();
    auto& multi = dynamic_cast<CGLViewMultiScreenCtrl&>(*v.GetDevice()->GetScreenCtrl());
    const POINT32 cross = multi.SplitterPoint();
    const int shown = window.shown;
    v.OnLButtonDown(MK_LBUTTON, cross);
    EXPECT_TRUE(window.captured);
    v.OnMouseMove(MK_LBUTTON, {cross.x + 20, cross.y + 10});
    v.OnMouseMove(MK_LBUTTON, {cross.x - 30, cross.y + 25});
    EXPECT_EQ(window.shown, shown + 2);
    // The lines at the last position show (and the splitters, inverted by
    // the first move's erasing pass); those at the first position undid
    // themselves.
    const int lx = cross.x - 30, ly = cross.y + 25;
    int differ = 0, stray = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (v.GetPicture().GetPixel(x, y) == before.GetPixel(x, y)) continue;
        ++differ;
        stray += x != lx && y != ly && x != cross.x && y != cross.y;
      }
    EXPECT_GT(differ, kW);
    EXPECT_EQ(stray, 0);
    EXPECT_TRUE(window.lastShown == v.GetPicture());
    v.OnLButtonUp(0, {cross.x - 30, cross.y + 25});
    EXPECT_FALSE(window.captured);
    EXPECT_TRUE(v.IsDirty());
    v.OnDestroy();
  }
}

TEST_F(View, PagesArePrintedWithTheSoftwareEngine) {
  view.OnCreate(&window, TRUE);
  view.OnInitialUpdate();
  view.OnPaint();
  const int swaps = window.swaps;
  // A page of 2 x 1.5 inches at 100 dpi.
  CRasterSurface page(300, 200, 100, 100);
  CDC pageDC(&page);
  pageDC.SetPrinting(TRUE);
  view.SetPrintRect({0, 0, 2880, 2160});
  view.OnBeginPrinting(&pageDC);
  EXPECT_TRUE(view.IsPrinting());
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  view.OnPaint();  // the screen waits
  EXPECT_EQ(window.swaps, swaps);
  view.OnDraw(&pageDC);
  EXPECT_TRUE(window.queue.empty());  // printed inline
  SavePicture(page, "view_page");
  EXPECT_EQ(*view.GetDevice()->GetViewportRect(), (RECT32{0, 0, 200, 150}));
  int covered = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) covered += page.GetPixel(x, y) != kTop && page.GetPixel(x, y) != 0;
  EXPECT_GT(covered, 2000);
  EXPECT_EQ(page.GetPixel(250, 180), 0u);  // outside the print area: untouched
  view.OnEndPrinting(&pageDC);
  EXPECT_FALSE(view.IsPrinting());
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  view.OnPaint();
  EXPECT_EQ(window.swaps, swaps + 1);
  EXPECT_GT(Covered(view.GetPicture()), 5000);
}

// A frame that runs out of memory on the window, in either engine (drawn on
// the worker in software, inline in OpenGL): the window keeps its picture,
// the user is told once, after the paint, and the view draws again at the
// next change. A page that runs out of memory is left to its printout to
// report, and the window draws on afterwards.
TEST_F(View, AFrameWithoutMemoryIsToldOnceAndTheViewGoesOn) {
  for (int engine : {GLVE_SOFTWARE, GLVE_OPENGL}) {
    SCOPED_TRACE(engine == GLVE_SOFTWARE ? "software" : "OpenGL");
    CRecordingMessageSink sink;
    CScopedMessageSink scope(&sink);
    CSceneView v;
    v.SetDrawThread(&thread);
    v.engine = engine;
    v.failing = true;
    v.OnCreate(&window, TRUE);
    v.OnInitialUpdate();
    v.OnPaint();
    WaitForFrame();
    window.Pump();
    const CRasterSurface before = v.GetPicture();
    ASSERT_GT(Covered(before), 5000);
    const int shown = window.shown, swaps = window.swaps;

    CFailingBuffer::armed = true;
    v.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
    v.OnPaint();
    WaitForFrame();
    EXPECT_TRUE(sink.m_entries.empty());  // not during the paint
    window.Pump();
    ASSERT_EQ(sink.m_entries.size(), 1u);
    EXPECT_EQ(sink.m_entries[0].text, "The picture could not be drawn for lack of memory.");
    EXPECT_EQ(sink.m_entries[0].title, "3DGLView");
    EXPECT_EQ(sink.m_entries[0].type & MB_ICONERROR, MB_ICONERROR);
    EXPECT_TRUE(v.HasDrawFailed());
    EXPECT_FALSE(v.IsDrawing());
    EXPECT_FALSE(v.OnSetCursor({5, 5}));  // no busy cursor left behind
    EXPECT_TRUE(v.GetPicture() == before);
    EXPECT_EQ(window.shown + window.swaps, shown + swaps);
    // Repaints show the last picture and do not try again.
    v.OnPaint();
    window.Pump();
    EXPECT_EQ(sink.m_entries.size(), 1u);

    // A page.
    CRasterSurface page(300, 200, 100, 100);
    CDC pageDC(&page);
    pageDC.SetPrinting(TRUE);
    v.SetPrintRect({0, 0, 2880, 2160});
    v.OnBeginPrinting(&pageDC);
    v.OnDraw(&pageDC);
    EXPECT_TRUE(v.HasDrawFailed());
    // (Disarmed first: going back to OpenGL compiles the buffers.)
    CFailingBuffer::armed = false;
    v.OnEndPrinting(&pageDC);
    window.Pump();
    EXPECT_EQ(sink.m_entries.size(), 1u);

    v.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
    v.OnPaint();
    WaitForFrame();
    window.Pump();
    EXPECT_FALSE(v.HasDrawFailed());
    EXPECT_GT(window.shown + window.swaps, shown + swaps);
    EXPECT_GT(Covered(v.GetPicture()), 5000);
    EXPECT_EQ(sink.m_entries.size(), 1u);
    v.OnDestroy();
  }
}

#ifndef ZV_SANITIZE_BUILD
// The private writable memory this process has mapped (its data: heaps,
// thread heaps and large blocks), in bytes.
rlim_t DataSize() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmData:", 0) == 0) {
      std::istringstream in(line.substr(7));
      rlim_t kb = 0;
      in >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

// The same under a real limit on memory, in a child process: the window
// has drawn an outline frame; then, with hardly any memory left, a shaded
// frame of transparent layers as large as the window (on the worker) and a
// printed page (inline) need more than there is. Neither ends the program;
// the window frame is told, the page is marked failed; with the limit
// lifted the window draws again.
TEST_F(View, FramesBeyondAMemoryLimitFailWithoutEndingTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Run in the child; exits 0 when everything went as it should.
  auto run = [this] {
    bool ok = true;
    auto expect = [&ok](bool condition, const char* what) {
      if (!condition) std::fprintf(stderr, "failed: %s\n", what);
      ok = ok && condition;
    };
    CRecordingMessageSink sink;
    CScopedMessageSink scope(&sink);
    view.engine = GLVE_SOFTWARE;
    view.layers = 12;
    view.OnCreate(&window, FALSE);
    view.OnInitialUpdate();
    IGLViewScreen* screen = view.GetDevice()->GetScreenCtrl()->GetScreen(0);
    const float straight[3] = {0, 0, 0};  // the layers face the eye and fill the window
    screen->SetAngles(straight);
    view.GetDevice()->ZoomAll(nullptr);
    screen->SetRenderMode(GLVS_WIRE);
    view.OnPaint();
    WaitForFrame();
    window.Pump();
    const CRasterSurface before = view.GetPicture();
    CRasterSurface page(3000, 2000, 600, 600);
    CDC pageDC(&page);
    pageDC.SetPrinting(TRUE);
    view.SetPrintRect({0, 0, 7200, 4800});
    screen->SetRenderMode(GLVS_SHADED);

    // The data limit, unlike one on the address space, also holds for the
    // heaps of threads, which are reserved whole before they are used.
    rlimit saved{};
    getrlimit(RLIMIT_DATA, &saved);
    rlimit tight = saved;
    tight.rlim_cur = DataSize() + (rlim_t{1} << 20);
    expect(setrlimit(RLIMIT_DATA, &tight) == 0, "set the limit");
    view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
    view.OnPaint();
    WaitForFrame();
    window.Pump();
    expect(sink.m_entries.size() == 1, "the window frame is told");
    expect(view.GetPicture() == before, "the window keeps its picture");
    view.OnBeginPrinting(&pageDC);
    view.OnDraw(&pageDC);
    expect(view.HasDrawFailed() != FALSE, "the page failed");
    view.OnEndPrinting(&pageDC);
    setrlimit(RLIMIT_DATA, &saved);

    view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
    view.OnPaint();
    WaitForFrame();
    window.Pump();
    expect(view.HasDrawFailed() == FALSE, "drawn again");
    expect(!(view.GetPicture() == before), "the shaded frame is shown");
    expect(sink.m_entries.size() == 1, "one message only");
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
