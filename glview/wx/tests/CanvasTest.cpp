// A real window under the X server: the canvas shows a scene drawn by
// either engine (checked on a screenshot taken from the server), switches
// engines at run time, and notices the pointer leaving it.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "Screenshot.h"
#include "glview/gl/OpenGLDrawEngine.h"
#include "glview/wx/GLViewCanvas.h"
#include "glview/wx/GLViewPrintout.h"
#include "platform/Messages.h"
#include "platform/testsupport/FailTestOnAssert.h"

namespace {

constexpr COLORREF kTop = 0x503010, kBottom = 0xC0A080;

// A device whose engines of the types in `failing` cannot be made, as
// when memory runs out while one is built.
class CFailingDevice : public CGLViewDevice {
 public:
  std::set<int> failing;
  IGLViewDrawEngine* CreateDrawEngine(int type, CDC* dc) override {
    return failing.count(type) != 0 ? nullptr : CGLViewDevice::CreateDrawEngine(type, dc);
  }
};

// A view of a shaded sphere and a box.
class CSceneView : public C3DGLView {
 public:
  int engine = GLVE_OPENGL;
  int leaves = 0;
  int completions = 0;
  int grid = 0;  // points a side of a grid of triangles behind the box
  CFailingDevice* device = nullptr;
  // Run as a frame begins its scene.
  std::function<void()> onFrame;

  IGLViewDevice* CreateDevice() override { return device = new CFailingDevice; }

  void GetBackColors(COLORREF& top, COLORREF& bottom) const override {
    top = kTop, bottom = kBottom;
    if (onFrame) onFrame();
  }
  void GetDrawEngineType(int& type) override { type = engine; }
  void CreateVertexBuffers(IGLViewVertexBufferCtrl* buffers) override {
    IGLViewVertexBuffer* b = buffers->CreateBuffer(GLVB_POLYGONS, 8, 6);
    for (int i = 0; i < 8; ++i)
      b->SetVertex(i, {(i & 1) ? 60.0f : -60.0f, (i & 2) ? 60.0f : -60.0f, (i & 4) ? 60.0f : -60.0f}, nullptr);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) b->SetIndex(f, faces[f], 4, 1, nullptr);
    tagGLVIEW_MATERIAL m = tagGLVIEW_MATERIAL::Default();
    m.color[0] = m.diffuse[0] = 0.2f;
    m.color[1] = m.diffuse[1] = 0.9f;
    m.color[2] = m.diffuse[2] = 0.3f;
    b->SetMaterial(m);
    buffers->AddBuffer(b, nullptr);
    if (grid < 2) return;
    IGLViewVertexBuffer* g = buffers->CreateBuffer(GLVB_POLYGONS, grid * grid, 2 * (grid - 1) * (grid - 1));
    for (int i = 0; i < grid; ++i)
      for (int j = 0; j < grid; ++j)
        g->SetVertex(i * grid + j, {200.0f * i / (grid - 1) - 100, 200.0f * j / (grid - 1) - 100, -80.0f + (i + j) % 3}, nullptr);
    int k = 0;
    for (int i = 0; i + 1 < grid; ++i)
      for (int j = 0; j + 1 < grid; ++j) {
        const int a = i * grid + j, c = (i + 1) * grid + j + 1;
        const int t1[3] = {a, (i + 1) * grid + j, c}, t2[3] = {a, c, a + 1};
        g->SetIndex(k++, t1, 3, 1, nullptr);
        g->SetIndex(k++, t2, 3, 1, nullptr);
      }
    buffers->AddBuffer(g, nullptr);
  }
  void OnMouseLeave() override {
    ++leaves;
    C3DGLView::OnMouseLeave();
  }
  void OnDrawComplete(BOOL completed, const tagDRAWTHREAD_PARAMS& params) override {
    ++completions;
    C3DGLView::OnDrawComplete(completed, params);
    if (onComplete) onComplete();
  }
  std::function<void()> onComplete;
};

// Runs the event loop until `done` or the time is up: what is ready is
// dispatched as the application's own loop dispatches it (not from inside
// a yield, within which nothing yields again).
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (std::chrono::steady_clock::now() < end) {
    for (int n = 0; n < 1000 && loop != nullptr && loop->Pending(); ++n) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// What the X server shows in the window's client area.
CRasterSurface Screenshot(wxWindow* window) {
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  const wxSize size = window->GetClientSize();
  return ScreenRegion(origin.x, origin.y, size.x, size.y);
}

void Save(const CRasterSurface& s, const std::string& name) {
  if (const char* dir = std::getenv("ZV_SAVE_PICTURES")) RasterWritePng(s, std::string(dir) + "/" + name + ".png");
}

int ChannelDistance(COLORREF a, COLORREF b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// The scene as the window shows it: the cube's green in the middle, the
// gradient at the edges, and the screenshot equal to the view's picture.
void ExpectScene(const CRasterSurface& shot, const CRasterSurface& picture, const std::string& name) {
  Save(shot, name);
  ASSERT_FALSE(shot.IsEmpty());
  ASSERT_EQ(shot.GetWidth(), picture.GetWidth());
  ASSERT_EQ(shot.GetHeight(), picture.GetHeight());
  const int w = shot.GetWidth(), h = shot.GetHeight();
  EXPECT_LE(ChannelDistance(shot.GetPixel(w - 3, 1), kTop), 3);
  EXPECT_LE(ChannelDistance(shot.GetPixel(w - 3, h - 2), kBottom), 3);
  const COLORREF centre = shot.GetPixel(w / 2, h / 2);
  EXPECT_GT(GetGValue(centre), GetRValue(centre) + 20) << std::hex << centre;
  EXPECT_GT(GetGValue(centre), GetBValue(centre) + 20) << std::hex << centre;
  int same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) same += shot.GetPixel(x, y) == picture.GetPixel(x, y);
  EXPECT_GE(same, w * h * 99 / 100);
}

class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(20, 20), wxSize(420, 330));
    canvas = new CGLViewCanvas(frame, &view);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return canvas->IsShownOnScreen() && canvas->GetClientSize().x > 100; }));
    view.OnInitialUpdate();
    ASSERT_NE(view.GetDevice(), nullptr);
    view.GetDevice()->GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_SHADED);
    view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  }
  void TearDown() override {
    frame->Destroy();
    PumpUntil([] { return false; }, 50);
  }
  // Waits until a frame completed after `before` and nothing draws.
  bool WaitForFrame(int before) {
    return PumpUntil([&] { return view.completions > before && !view.IsDrawing(); });
  }

  CSceneView view;
  wxFrame* frame = nullptr;
  CGLViewCanvas* canvas = nullptr;
};

TEST_F(Canvas, ShowsTheSceneInBothEnginesAndSwitchesAtRunTime) {
  ASSERT_TRUE(canvas->HasContext()) << "the display offers no GL context";
  ASSERT_TRUE(WaitForFrame(0));
  ASSERT_TRUE(PumpUntil([&] { return view.IsOpenGLReady(); }));
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  EXPECT_TRUE(canvas->IsDoubleBuffered());
  EXPECT_GE(canvas->GetDepthBits(), 16);
  PumpUntil([] { return false; }, 200);
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_gl");

  // The software engine, chosen while the window is up.
  int before = view.completions;
  view.engine = GLVE_SOFTWARE;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  ASSERT_TRUE(WaitForFrame(before));
  PumpUntil([] { return false; }, 200);
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_soft");

  // And back.
  before = view.completions;
  view.engine = GLVE_OPENGL;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  PumpUntil([] { return false; }, 200);
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_gl_again");
}

// A frame drawn with GL takes as long as the scene needs; the other
// windows of the same top-level window (a status bar beside the view) are
// painted while it is drawn, not after.
TEST_F(Canvas, TheWindowBesideIsPaintedWhileAFrameIsDrawn) {
  ASSERT_TRUE(canvas->HasContext()) << "the display offers no GL context";
  ASSERT_TRUE(WaitForFrame(0));
  ASSERT_TRUE(PumpUntil([&] { return view.IsOpenGLReady(); }));
  int paints = 0;
  auto* beside = new wxPanel(frame, wxID_ANY);
  beside->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
    wxPaintDC dc(beside);
    ++paints;
  });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(canvas, 1, wxEXPAND);
  row->Add(beside, 0, wxEXPAND);
  beside->SetMinSize(wxSize(60, 60));
  frame->SetSizer(row);
  frame->Layout();
  // A scene of some hundred thousand triangles, in wire frames.
  view.grid = 300;
  view.GetDevice()->GetScreenCtrl()->GetScreen(0)->SetRenderMode(GLVS_WIRE);
  int before = view.completions;
  view.OnUpdate(nullptr, GLVH_MODEL_CHANGED, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  auto* engine = dynamic_cast<CGLViewOpenGLDrawEngine*>(view.device->GetDrawEngine());
  ASSERT_NE(engine, nullptr);
  engine->SetFrameKeepAlivePeriod(0);
  // As the next frame begins, the window beside asks to be painted; the
  // frame takes its time (as on a slower machine).
  int paintsAsked = -1, paintsAtTheEnd = -1;
  view.onFrame = [&] {
    if (paintsAsked >= 0) return;
    paintsAsked = paints;
    beside->Refresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  view.onComplete = [&] {
    if (paintsAsked >= 0 && paintsAtTheEnd < 0) paintsAtTheEnd = paints;
  };
  before = view.completions;
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  view.onFrame = nullptr;
  view.onComplete = nullptr;
  ASSERT_GE(paintsAsked, 0) << "no frame began";
  EXPECT_GT(paintsAtTheEnd, paintsAsked) << "the window beside waited for the frame's end";
}

TEST_F(Canvas, NoticesThePointerLeaving) {
  wxUIActionSimulator pointer;
  const wxPoint inside = canvas->ClientToScreen(wxPoint(canvas->GetClientSize().x / 2, canvas->GetClientSize().y / 2));
  pointer.MouseMove(inside);
  ASSERT_TRUE(PumpUntil([&] { return view.IsMouseTracking(); }, 5000)) << "no motion reached the window";
  PumpUntil([] { return false; }, 300);  // ticks while inside change nothing
  EXPECT_EQ(view.leaves, 0);
  pointer.MouseMove(wxPoint(900, 800));
  ASSERT_TRUE(PumpUntil([&] { return view.IsMouseLeft(); }, 5000));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(view.leaves, 1);
  EXPECT_FALSE(view.IsMouseTracking());
}

TEST_F(Canvas, PrintsThePrintAreaOntoThePage) {
  ASSERT_TRUE(WaitForFrame(0));
  // A page of 8 x 10 inches at 50 dpi, seen through a preview half its size.
  view.SetPrintRect({0, 0, 4 * 1440, 3 * 1440});
  CGLViewPrintout printout(&view);
  wxBitmap bitmap(200, 250);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  printout.SetDC(&dc);
  printout.SetPPIPrinter(50, 50);
  printout.SetPageSizePixels(400, 500);
  printout.OnBeginPrinting();
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  ASSERT_TRUE(printout.OnPrintPage(1));
  printout.OnEndPrinting();
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  dc.SelectObject(wxNullBitmap);
  // 4 x 3 inches of picture: 200 x 150 page pixels, 100 x 75 in the preview.
  const wxImage image = bitmap.ConvertToImage();
  CRasterSurface shot(200, 250);
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 200; ++x) shot.SetPixel(x, y, RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
  Save(shot, "canvas_printed");
  const COLORREF centre = shot.GetPixel(50, 37);
  EXPECT_GT(GetGValue(centre), GetRValue(centre) + 20) << std::hex << centre;
  EXPECT_LE(ChannelDistance(shot.GetPixel(97, 2), kTop), 8);
  EXPECT_EQ(shot.GetPixel(150, 200), 0xFFFFFFu);  // beyond the print area
}

// A page the memory cannot hold is not printed, as the framework would
// print an empty one: the printout answers false, the user is told once
// (after the printing, not while the page is drawn), and the window draws
// on.
TEST_F(Canvas, APageBeyondTheMemoryIsReportedOnceAndTheWindowDrawsOn) {
  ASSERT_TRUE(WaitForFrame(0));
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  view.SetPrintRect({0, 0, 1440 * 200000, 1440 * 100000});  // a page of 200000 x 100000 inches
  CGLViewPrintout printout(&view);
  wxBitmap bitmap(200, 250);
  wxMemoryDC dc(bitmap);
  printout.SetDC(&dc);
  printout.SetPPIPrinter(50, 50);
  printout.SetPageSizePixels(400, 500);
  printout.OnBeginPrinting();
  EXPECT_FALSE(printout.OnPrintPage(1));
  EXPECT_FALSE(printout.OnPrintPage(1));  // a preview draws its page again
  printout.OnEndPrinting();
  dc.SelectObject(wxNullBitmap);
  EXPECT_TRUE(printout.HasFailed());
  EXPECT_TRUE(sink.m_entries.empty());
  PumpUntil([&] { return !sink.m_entries.empty(); }, 2000);
  PumpUntil([] { return false; }, 100);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "The page could not be printed for lack of memory.");
  EXPECT_EQ(sink.m_entries[0].type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  const int before = view.completions;
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_after_failed_page");
}

// The view's engine cannot be made again after printing: the window keeps
// the software engine, draws and picks with it, the user is told once the
// printing is over, and a later engine change brings the view's own back
// (one that fails again keeps the device and the software engine).
// Neither engine to be had: nothing is drawn or printed, nothing breaks.
TEST_F(Canvas, AnEngineThatCannotBeHadAfterPrintingLeavesTheSoftwareEngine) {
  ASSERT_TRUE(WaitForFrame(0));
  ASSERT_TRUE(PumpUntil([&] { return view.IsOpenGLReady(); }));
  ASSERT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  CRecordingMessageSink sink;
  CScopedMessageSink scope(&sink);
  const SIZE32 size = {canvas->GetClientSize().x, canvas->GetClientSize().y};
  const POINT32 centre = {size.cx / 2, size.cy / 2};
  auto print = [&] {
    view.SetPrintRect({0, 0, 2 * 1440, 2 * 1440});
    CGLViewPrintout printout(&view);
    wxBitmap bitmap(100, 100);
    wxMemoryDC dc(bitmap);
    printout.SetDC(&dc);
    printout.SetPPIPrinter(50, 50);
    printout.SetPageSizePixels(100, 100);
    printout.OnBeginPrinting();
    const bool printed = printout.OnPrintPage(1);
    printout.OnEndPrinting();
    dc.SelectObject(wxNullBitmap);
    return printed;
  };

  view.device->failing = {GLVE_OPENGL};
  EXPECT_TRUE(print());
  EXPECT_TRUE(sink.m_entries.empty());  // not while the printing runs
  PumpUntil([&] { return !sink.m_entries.empty(); }, 2000);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "Cannot select DrawEngine");
  EXPECT_EQ(sink.m_entries[0].type & MB_ICONERROR, MB_ICONERROR);
  ASSERT_NE(view.device->GetDrawEngine(), nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  int before = view.completions;
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_software_after_printing");
  EXPECT_NE(view.GetDevice()->PickBuffer(centre), nullptr);

  // An engine change that still cannot have it keeps the device and the
  // software engine, and says so again.
  sink.m_entries.clear();
  before = view.completions;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  ASSERT_NE(view.GetDevice(), nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_SOFTWARE);
  ASSERT_TRUE(WaitForFrame(before));
  PumpUntil([&] { return !sink.m_entries.empty(); }, 2000);
  ASSERT_EQ(sink.m_entries.size(), 1u);
  EXPECT_EQ(sink.m_entries[0].text, "Cannot select DrawEngine");

  // The view's own engine, once it can be had.
  view.device->failing.clear();
  before = view.completions;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  ASSERT_TRUE(WaitForFrame(before));
  ExpectScene(Screenshot(canvas), view.GetPicture(), "canvas_gl_after_failed_switch");

  // No engine at all: the page is not printed, the window is not drawn,
  // and picks and paints still answer.
  sink.m_entries.clear();
  view.device->failing = {GLVE_OPENGL, GLVE_SOFTWARE};
  EXPECT_FALSE(print());
  PumpUntil([&] { return sink.m_entries.size() >= 2; }, 2000);
  PumpUntil([] { return false; }, 100);
  ASSERT_EQ(sink.m_entries.size(), 2u);
  std::set<std::string> told = {sink.m_entries[0].text, sink.m_entries[1].text};
  EXPECT_EQ(told, (std::set<std::string>{"Cannot select DrawEngine",
                                         "The page could not be printed for lack of memory."}));
  view.OnUpdate(nullptr, GLVH_REDRAW, nullptr);
  canvas->Refresh();
  PumpUntil([] { return false; }, 300);
  view.GetDevice()->PickBuffer(centre);
  view.device->failing.clear();
  before = view.completions;
  view.OnUpdate(nullptr, GLVH_ENGINE_CHANGED, nullptr);
  ASSERT_TRUE(WaitForFrame(before));
  EXPECT_EQ(view.GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  FailOnToolkitDebugMessages();
  wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  const int result = RUN_ALL_TESTS();
  wxEventLoopBase::SetActive(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
