// Frames drawn in bands of rows on several threads against the same frames
// drawn on one: the pictures, and the colours kept in the polygons, are the
// same byte for byte.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "TinyScene.h"

// Allocations fail on every thread but one while armed: the helpers that
// draw bands run out of memory, the thread that started the frame does not.
namespace {
std::atomic<bool> g_failArmed{false};
std::thread::id g_spared;
}  // namespace

bool FailThisAllocation() {
  return g_failArmed.load(std::memory_order_relaxed) && std::this_thread::get_id() != g_spared;
}
#include "base/testsupport/FailingNew.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

// Bands and parallel projection for every scene, however small, while it
// lives.
class CBandsAlways {
 public:
  CBandsAlways() : m_bands(GLViewSetBandThreshold(1)), m_projection(GLViewSetParallelProjection(1)) {}
  ~CBandsAlways() {
    GLViewSetBandThreshold(m_bands);
    GLViewSetParallelProjection(m_projection);
  }
  CBandsAlways(const CBandsAlways&) = delete;
  CBandsAlways& operator=(const CBandsAlways&) = delete;

 private:
  size_t m_bands;
  int m_projection;
};

struct tagSCENE_CASE {
  const char* name;
  bool quad;
  int mode;
  std::function<void(CGLViewOffscreen&)> build;  // buffers, then size and cameras
  int blend = 1;
  size_t budget = 0;  // the z-buffer's; 0: as it is
};

struct tagDRAWN {
  CRasterSurface rendered;  // before marks and overlays
  CRasterSurface shown;     // what the window shows
  std::vector<COLORREF> colors;  // of every polygon, in buffer order
  tagGLVIEW_ZBUFFER_STATS stats;
};

// On `threads` worker threads; with `onDrawingThread`, through the view's
// drawing thread, as the window draws.
tagDRAWN DrawCase(const tagSCENE_CASE& k, const char* threads, bool onDrawingThread = false) {
  CScopedThreads use(threads);
  CGLViewOffscreen view(k.quad);
  k.build(view);
  view.SetRenderMode(k.mode);
  view.Engine().SetBlend(k.blend);
  // Colours kept from an earlier frame would hide one not kept now.
  for (IGLViewVertexBuffer** b = view.Buffers().Begin(); b != view.Buffers().End(); ++b)
    if (CGLViewIndexArray* p = (*b)->GetIndexArray())
      for (int i = 0; i < p->GetCount(); ++i) p->GetAt(i)->SetColor(0x123456);
  const size_t old = k.budget != 0 ? GLViewSetZBufferBudget(k.budget) : 0;
  tagDRAWN d;
  EXPECT_TRUE(view.Draw(onDrawingThread)) << k.name;
  if (onDrawingThread) {
    while (view.Thread().IsRunning()) std::this_thread::yield();
    view.Thread().DispatchCompletions();
    EXPECT_EQ(view.Presented(), 1) << k.name;
  }
  d.stats = GLViewLastZBufferStats();
  if (k.budget != 0) GLViewSetZBufferBudget(old);
  d.rendered = *view.Engine().GetShownSurface()->GetSurface();
  d.shown = view.Picture();
  for (IGLViewVertexBuffer** b = view.Buffers().Begin(); b != view.Buffers().End(); ++b)
    if (CGLViewIndexArray* p = (*b)->GetIndexArray())
      for (int i = 0; i < p->GetCount(); ++i) d.colors.push_back(p->GetAt(i)->GetColor());
  return d;
}

// The frame on one thread against the same on four and, with
// `alsoOnSixteen`, on more threads than most machines have cores; with
// `onDrawingThread` each is drawn through the view's drawing thread.
void ExpectSameOnOneThreadAndOnMore(const tagSCENE_CASE& k, bool onDrawingThread = false, bool alsoOnSixteen = false) {
  const tagDRAWN one = DrawCase(k, "1", onDrawingThread);
  for (const char* threads : {"4", "16"}) {
    if (!alsoOnSixteen && std::string(threads) == "16") continue;
    SCOPED_TRACE(threads);
    const tagDRAWN many = DrawCase(k, threads, onDrawingThread);
    EXPECT_TRUE(one.rendered == many.rendered) << k.name;
    EXPECT_TRUE(one.shown == many.shown) << k.name;
    EXPECT_EQ(one.colors, many.colors) << k.name;
    if (k.mode == GLVS_SHADED && !k.quad) {
      EXPECT_EQ(one.stats.polygons, many.stats.polygons) << k.name;
      EXPECT_EQ(one.stats.fragments, many.stats.fragments) << k.name;
    }
  }
}

void Tiny(CGLViewOffscreen& view) {
  TinyScene(view);
  view.Resize(view.Screens().GetCount() > 1 ? 240 : 120, view.Screens().GetCount() > 1 ? 180 : 90);
}

// A half-transparent sphere in front of an opaque one, crossed by
// transparent layers and a lit ground: opaque, transparent and crossing
// fragments on most rows.
void Spheres(CGLViewOffscreen& view) {
  AddSphere(view, 60, 30, 0.5f);
  IGLViewVertexBuffer* back = AddSphere(view, 40, 20);
  tagTMATRIX m;
  m.m[12] = 60, m.m[13] = 30, m.m[14] = -80;
  back->SetMatrix(m);
  ManyLayers(view, 12);
  view.Resize(203, 151);
  view.Screens().GetScreen(0)->RotateX(25);
  for (int i = 0; i < view.Screens().GetCount(); ++i) view.Screens().GetScreen(i)->RotateZ(15);
}

// A ground reaching behind the eye: clipped at the near plane.
void Ground(CGLViewOffscreen& view) {
  const float g = 10000;
  AddPolygons(view, {{{-g, -g, 0}, {g, -g, 0}, {g, g, 0}, {-g, g, 0}}}, Material(0x80FF80));
  AddVertices(view, GLVB_LINES, {{-g, 50, 0.5f}, {g, 50, 0.5f}, {-5, -g, 0.2f}, {-5, g, 0.2f}}, Material(0x2020C0));
  view.Resize(100, 80);
  EyeOnTheGround(view);
}

}  // namespace

TEST(SoftBands, EveryKindOfFrameIsTheSameOnOneThreadAndOnFour) {
  CBandsAlways always;
  std::vector<tagSCENE_CASE> cases;
  for (bool quad : {false, true})
    for (int mode : {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED})
      cases.push_back({quad ? "tiny scene, quad view" : "tiny scene", quad, mode, Tiny});
  for (bool quad : {false, true})
    for (int mode : {GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED})
      cases.push_back({quad ? "spheres and layers, quad view" : "spheres and layers", quad, mode, Spheres});
  cases.push_back({"spheres and layers, no blending", false, GLVS_SHADED, Spheres, 0});
  // Bands of one row, cells of one row; then cells of a few rows with the
  // fragments in bands.
  cases.push_back({"spheres and layers, rows one by one", false, GLVS_SHADED, Spheres, 1, 1});
  cases.push_back({"spheres and layers, small budget", false, GLVS_SHADED, Spheres, 1, 48 << 10});
  for (int mode : {GLVS_WIRE, GLVS_SHADED}) cases.push_back({"ground behind the eye", false, mode, Ground});
  for (const tagSCENE_CASE& k : cases) {
    SCOPED_TRACE(std::string(k.name) + ", mode " + std::to_string(k.mode));
    ExpectSameOnOneThreadAndOnMore(k);
  }
}

TEST(SoftBands, APrintedPageIsTheSameOnOneThreadAndOnFour) {
  CBandsAlways always;
  for (int mode : {GLVS_SHADED, GLVS_WIRE, GLVS_POINTS}) {
    std::vector<CRasterSurface> pages;
    for (const char* threads : {"1", "4"}) {
      CScopedThreads use(threads);
      CGLViewOffscreen view(false);
      Spheres(view);
      view.SetRenderMode(mode);
      CRasterSurface page(420, 300, 300, 300);
      CDC printer(&page);
      EXPECT_TRUE(PrintPage(view, printer));
      pages.push_back(page);
    }
    EXPECT_TRUE(pages[0] == pages[1]) << mode;
    int drawn = 0;  // pixels unlike the background's corner
    for (int y = 0; y < pages[0].GetHeight(); ++y)
      for (int x = 0; x < pages[0].GetWidth(); ++x) drawn += pages[0].GetPixel(x, y) != pages[0].GetPixel(0, 0);
    EXPECT_GT(drawn, 2000) << mode;
  }
}

TEST(SoftBands, ALargeSceneIsBandedAsItStandsAndOnTheDrawingThread) {
  // Above the thresholds as they stand: projected on cores, banded.
  auto large = [](CGLViewOffscreen& view) {
    AddSphere(view, 300, 100);
    AddVertices(view, GLVB_POLYLINES, {{-120, -120, 0}, {120, -110, 30}, {100, 120, -30}, {-110, 100, 0}},
                Material(0xC000C0));
    view.Resize(320, 240);
  };
  for (int mode : {GLVS_POINTS, GLVS_WIRE, GLVS_HIDDENLINE, GLVS_SHADED})
    ExpectSameOnOneThreadAndOnMore({"large sphere", false, mode, large}, /*onDrawingThread=*/true, /*alsoOnSixteen=*/true);
  tagSCENE_CASE quad = {"large sphere, quad view", true, GLVS_SHADED, large};
  ExpectSameOnOneThreadAndOnMore(quad, /*onDrawingThread=*/true);

  // Frames stopped at any moment of their bands leave nothing behind: the
  // next whole frame is the same as one drawn before them.
  CScopedThreads four("4");
  for (int mode : {GLVS_SHADED, GLVS_WIRE}) {
    CGLViewOffscreen view(false);
    large(view);
    view.SetRenderMode(mode);
    ASSERT_TRUE(view.Draw());
    const CRasterSurface expected = view.Picture();
    for (int wait = 0; wait < 12; ++wait) {
      ASSERT_TRUE(view.Draw(true));
      std::this_thread::sleep_for(std::chrono::microseconds(wait * wait * 60));
      view.Thread().Stop();
    }
    view.Thread().DispatchCompletions();
    view.Picture().Fill(0);
    ASSERT_TRUE(view.Draw(true));
    while (view.Thread().IsRunning()) std::this_thread::yield();
    view.Thread().DispatchCompletions();
    EXPECT_TRUE(view.Picture() == expected) << mode;
  }
}

TEST(SoftBands, ABandOutOfMemoryFailsTheFrameAndTheNextFrameIsWhole) {
  CBandsAlways always;
  CScopedThreads four("4");
  class CFailView : public CGLViewOffscreen {
   public:
    CFailView() : CGLViewOffscreen(false) {}
    void OnDrawFailed(const tagDRAWTHREAD_PARAMS&) override { ++failed; }
    int failed = 0;
  };
  for (int mode : {GLVS_SHADED, GLVS_WIRE}) {
    SCOPED_TRACE(mode);
    CFailView view;
    Spheres(view);
    view.SetRenderMode(mode);
    ASSERT_TRUE(view.Draw());
    const CRasterSurface expected = view.Picture();
    // The thread that starts a frame takes part in its bands: on a busy
    // machine it may draw them all before a helper starts. Such a frame is
    // whole; the next try fails.
    BOOL drawn = TRUE;
    for (int tries = 0; tries < 200 && drawn; ++tries) {
      view.Picture().Fill(0);
      const int presented = view.Presented();
      g_spared = std::this_thread::get_id();
      g_failArmed = true;
      drawn = view.Draw();
      g_failArmed = false;
      if (drawn) {
        ASSERT_TRUE(view.Picture() == expected);
        continue;
      }
      EXPECT_EQ(view.failed, 1);
      EXPECT_EQ(view.Presented(), presented);  // the failed frame is not shown
    }
    EXPECT_FALSE(drawn);
    // Whatever the failed frame left in the cells is gone from the next.
    ASSERT_TRUE(view.Draw());
    EXPECT_TRUE(view.Picture() == expected);
  }
}
