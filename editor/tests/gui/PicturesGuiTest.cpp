// What the editor shows of a model in each render mode, read back from the
// X server: drawn from the display lists as they are now (each side once,
// strips), it is the picture of the polygons drawn as they are (triangles
// and quadrilaterals, wire frames as their outlines), pixel for pixel but
// where explained; and where this machine draws the polygons as the
// machine that made the references under editor/tests/gui/pictures did,
// that is the picture kept there.
//
// The screens take their render mode as a person gives it: a click into
// each (through the X server's test extension), then the View menu's
// command. With ZV_WRITE_REFERENCES=folder the pictures are written there
// instead of compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "editor/res/ResourceIds.h"
#include "glview/ScreenCtrl.h"
#include "glview/gl/OpenGLDrawEngine.h"

#include "GuiTestSupport.h"

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace fs = std::filesystem;
using namespace guitest;

namespace {

const char* const kModeNames[4] = {"points", "wire", "hidden", "shaded"};
const UINT kModeCommands[4] = {ID_VIEW_POINT_CLOUD, ID_VIEW_WIRE_FRAME, ID_VIEW_HIDE_LINES, ID_VIEW_RENDERING};

// Where the pointer rests while a picture is taken: over the menu bar,
// away from the view (the 3D cursor stays where it was).
wxPoint AwayFromTheView() {
  const wxRect bar = App().GetMainFrame()->GetMenuBar()->GetScreenRect();
  return {bar.GetLeft() + bar.GetWidth() * 3 / 4, bar.GetTop() + bar.GetHeight() / 2};
}

void MovePointer(const wxPoint& p) {
  FakeMotion(p);
  PumpUntil([&] { return wxGetMousePosition() == p; }, 5);
}

// Every screen in `mode`: a click into each, then the View menu's command.
void SetEveryScreen(int mode) {
  CGLViewMultiScreenCtrl* screens = View()->GetScreenCtrl();
  for (int i = 0; i < screens->GetCount(); ++i) {
    if (!screens->GetScreen(i)->IsVisible()) continue;
    const RECT32* r = screens->GetScreen(i)->GetViewportRect();
    MovePointer(View()->ClientToScreen(wxPoint((r->left + r->right) / 2, (r->top + r->bottom) / 2)));
    XTestFakeButtonEvent(XServer(), 1, True, CurrentTime);
    XTestFakeButtonEvent(XServer(), 1, False, CurrentTime);
    XFlush(XServer());
    ASSERT_TRUE(PumpUntil([&] { return screens->GetScreen(i)->IsActive() != FALSE; }, 10)) << "screen " << i;
    SendCommand(kModeCommands[mode]);
  }
  MovePointer(AwayFromTheView());
  for (int i = 0; i < screens->GetCount(); ++i) ASSERT_EQ(screens->GetScreen(i)->GetRenderMode(), mode);
}

CGLViewOpenGLDrawEngine* Engine() {
  auto* device = dynamic_cast<CGLViewBaseDevice*>(View()->GetDevice());
  return device != nullptr ? dynamic_cast<CGLViewOpenGLDrawEngine*>(device->GetDrawEngine()) : nullptr;
}

// What the screen shows of the view once a frame drawn from now on is
// there.
wxImage Shown() {
  Doc()->UpdateAllViews(nullptr, HINT_REDRAW);
  EXPECT_TRUE(WaitForNewFrame());
  return Screenshot(View());
}

// The engine draws the polygons as they are (where it can: the same test
// makes the kept pictures with the code before it could).
template <class Engine>
void DrawPolygons(Engine* engine, bool on) {
  if constexpr (requires { engine->SetPolygonLists(on); }) engine->SetPolygonLists(on);
}

// The view's picture with the polygons drawn as they are.
wxImage ShownFromPolygons() {
  CGLViewOpenGLDrawEngine* engine = Engine();
  if (engine == nullptr) return wxImage();
  DrawPolygons(engine, true);
  const wxImage image = Shown();
  DrawPolygons(engine, false);
  return image;
}

int DistinctColours(const wxImage& image) {
  std::set<uint32_t> colours;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      colours.insert(uint32_t{image.GetRed(x, y)} << 16 | uint32_t{image.GetGreen(x, y)} << 8 | image.GetBlue(x, y));
  return static_cast<int>(colours.size());
}

struct tagDIFFERENCE {
  int pixels = 0;
  std::vector<wxPoint> where;
};

tagDIFFERENCE Differ(const wxImage& a, const wxImage& b) {
  tagDIFFERENCE d;
  if (a.GetSize() != b.GetSize()) {
    d.pixels = -1;
    return d;
  }
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) || a.GetBlue(x, y) != b.GetBlue(x, y)) {
        ++d.pixels;
        d.where.emplace_back(x, y);
      }
  return d;
}

struct tagMODEL {
  std::string name, path;
};

class PicturesGui : public ::testing::TestWithParam<int> {
 public:
  static void SetUpTestSuite() {
    MakeHome();
    StartEditor("");
    // The same size of window wherever the pictures are taken.
    App().GetMainFrame()->SetSize(wxSize(860, 700));
    ASSERT_TRUE(WaitUntilFramed(App().GetMainFrame()));
    ASSERT_EQ(View()->GetDevice()->GetDrawEngineType(), GLVE_OPENGL);
  }
  static void TearDownTestSuite() { StopEditor(); }
};

std::vector<tagMODEL> Models() {
  const std::string data = std::string(std::getenv("ZV_TESTDATA")) + "/stl/";
  return {{"wuson", data + "Wuson.stl"},
          {"cube", data + "20mm-xyz-cube.stl"},
          {"sphere-with-hole", data + "sphereWithHole.stl"},
          {"scan-grid", ""}};
}

}  // namespace

TEST_P(PicturesGui, EveryRenderModeShowsThePictureOfThePolygons) {
  tagMODEL model = Models()[static_cast<size_t>(GetParam())];
  if (model.path.empty()) model.path = WriteBumpyGridStl(g_home + "/scan-grid.stl", 40);
  const int frames = View()->GetPresentedFrames();
  ASSERT_TRUE(App().OpenDocumentFile(model.path));
  ASSERT_TRUE(PumpUntil([&] { return Doc()->HasObjects() && View()->GetPresentedFrames() > frames; }, 120));
  const char* write = std::getenv("ZV_WRITE_REFERENCES");
  const fs::path references = fs::path(std::getenv("ZV_SOURCE_DIR")) / "editor/tests/gui/pictures";
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(model.name + ", " + kModeNames[mode]);
    SetEveryScreen(mode);
    const std::string name = model.name + "-" + kModeNames[mode] + ".png";
    const wxImage lists = Shown();
    lists.SaveFile(ShotPath("pictures-" + name), wxBITMAP_TYPE_PNG);
    if (write != nullptr) {
      lists.SaveFile((fs::path(write) / name).string(), wxBITMAP_TYPE_PNG);
      continue;
    }
    ASSERT_NE(Engine(), nullptr);
    const wxImage polygons = ShownFromPolygons();
    polygons.SaveFile(ShotPath("pictures-" + model.name + "-" + kModeNames[mode] + "-polygons.png"), wxBITMAP_TYPE_PNG);
    // The screens show more than their background and captions.
    EXPECT_GT(DistinctColours(lists), 40);
    const tagDIFFERENCE d = Differ(lists, polygons);
    ASSERT_GE(d.pixels, 0) << "pictures of other sizes";
    if (mode != GLVS_WIRE) {
      EXPECT_EQ(d.pixels, 0);
    } else {
      // A pixel on which a line runs exactly along its edge or through its
      // corner belongs to the line drawn one way round and not the other.
      // The outlines drew each shared side both ways, the lists draw it
      // once: such a pixel may go, beside the pixels of its line that
      // stay. Nothing else differs.
      auto dark = [](const wxImage& i, int x, int y) { return i.GetRed(x, y) < 60 && i.GetGreen(x, y) < 60 && i.GetBlue(x, y) < 60; };
      int lines = 0;
      for (int y = 0; y < polygons.GetHeight(); ++y)
        for (int x = 0; x < polygons.GetWidth(); ++x) lines += dark(polygons, x, y) ? 1 : 0;
      for (const wxPoint& p : d.where) {
        EXPECT_TRUE(dark(polygons, p.x, p.y) && !dark(lists, p.x, p.y)) << "(" << p.x << ", " << p.y << ") is no line's pixel gone";
        bool beside = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x + dx, y = p.y + dy;
            beside = beside || ((dx != 0 || dy != 0) && x >= 0 && y >= 0 && x < lists.GetWidth() && y < lists.GetHeight() && dark(lists, x, y));
          }
        EXPECT_TRUE(beside) << "(" << p.x << ", " << p.y << ") is beside no pixel of its line";
      }
      EXPECT_LE(d.pixels, lines / 100 + 2);
      std::printf("%s, wire: %d of the %d line pixels go, each beside its line\n", model.name.c_str(), d.pixels, lines);
    }
    // Today's picture, where this machine draws the polygons as the one
    // that made it did.
    wxImage reference;
    if (fs::exists(references / name) && reference.LoadFile((references / name).string(), wxBITMAP_TYPE_PNG)) {
      if (Differ(polygons, reference).pixels == 0) {
        const tagDIFFERENCE kept = Differ(lists, reference);
        EXPECT_EQ(kept.pixels, d.pixels) << "against the picture kept in " << name;
      } else {
        std::printf("%s: this machine draws the polygons otherwise than the one that made the picture kept; "
                    "compared with the polygons drawn here\n", name.c_str());
      }
    } else {
      ADD_FAILURE() << "no picture kept as " << (references / name).string();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, PicturesGui, ::testing::Range(0, 4), [](const ::testing::TestParamInfo<int>& info) {
  std::string name = Models()[static_cast<size_t>(info.param)].name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});
