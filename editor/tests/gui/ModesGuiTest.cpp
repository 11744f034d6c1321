// The tool modes as a person meets them: the editor under the X server of
// the tests with a flat grid of 200 triangles (40 x 40 mm) on its command
// line, the mouse and the keys moved and pressed through the X server's
// test extension, the shown cursor (its fixes extension) and the screen
// read back from it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/image.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/aui/auibar.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "document/EditOperations.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/Resources.h"
#include "editor/wx/App.h"
#include "editor/wx/CoordBar.h"
#include "editor/wx/DocAdapter.h"
#include "editor/wx/EditDialogs.h"
#include "editor/wx/MainFrame.h"
#include "editor/wx/OutputDialogs.h"
#include "editor/wx/ViewCommands.h"
#include "editor/wx/WxSupport.h"
#include "editor/wx/ZelvaneView.h"
#include "glview/DrawThread.h"
#include "glview/Screen.h"
#include "mesh/3DObject.h"
#include "fileio/tests/ToolFixtures.h"
#include "mesh/Facet.h"
#include "platform/Messages.h"

#include "GuiTestSupport.h"
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

wxIMPLEMENT_APP_NO_MAIN(CZelvaneApp);

namespace fs = std::filesystem;
using namespace guitest;

namespace {

constexpr int kTop = 1;

CViewModeCtrl* Modes() { return View()->GetModes(); }
C3DObject* Grid() { return Doc()->GetModel()->GetObjAt(0); }

void MoveTo(const POINT32& client);

// A command as the menus send it, the pointer over the menu bar.
void Command(UINT id) {
  const wxPoint bar = App().GetMainFrame()->GetScreenPosition() + wxPoint(30, 12);
  const wxPoint client = View()->ScreenToClient(bar);
  MoveTo(POINT32{client.x, client.y});
  wxCommandEvent e(wxEVT_MENU, WxId(id));
  e.SetEventObject(App().GetMainFrame());
  App().GetMainFrame()->GetEventHandler()->ProcessEvent(e);
  Pump(0.1);
}

// Until no frame is being drawn or waits to be shown.
void Settle() {
  Pump(0.2);
  PumpUntil([] { return !GLViewDrawThread().IsRunning(); });
  Pump(0.3);
}

// The pixel of a world point on a screen of the view.
POINT32 PixelOf(const TVECTOR& world, int screen) {
  const C3DTransform& t = *View()->GetScreenCtrl()->GetScreen(screen)->GetTransform();
  TVECTOR n;
  POINT32 p;
  t.WorldToNormalized(world, n);
  t.NormalizedToPixel(n, p);
  return p;
}
POINT32 Top(float x, float y) { return PixelOf(TVECTOR(x, y, 0), kTop); }
POINT32 Centre(int screen) {
  const RECT32& r = *View()->GetScreenCtrl()->GetScreen(screen)->GetViewportRect();
  return POINT32{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// ---- The mouse and the keys, through the X server ----
void MoveTo(const POINT32& client) {
  const wxPoint p = View()->ClientToScreen(wxPoint(client.x, client.y));
  Sim().MouseMove(p);
  PumpUntil([&] { return wxGetMousePosition() == p; }, 2);
  Pump(0.03);
}
void Down() {
  Sim().MouseDown();
  Pump(0.05);
}
void Up() {
  Sim().MouseUp();
  Pump(0.05);
}
void Click(const POINT32& p) {
  MoveTo(p);
  Down();
  Up();
}
void DragMoves(const POINT32& from, const POINT32& to, int steps) {
  for (int i = 1; i <= steps; ++i)
    MoveTo(POINT32{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
}
void Drag(const POINT32& from, const POINT32& to, int steps = 8) {
  MoveTo(from);
  Down();
  DragMoves(from, to, steps);
  Up();
}
void KeyDown(int key) {
  Sim().KeyDown(key);
  Pump(0.05);
}
void KeyUp(int key) {
  Sim().KeyUp(key);
  Pump(0.05);
}

// ---- What the screen shows ----
wxImage Screenshot() { return guitest::Screenshot(View()); }

// The engine the tests that look at the picture draw with now.
std::string g_engine = "opengl";

void Save(const wxImage& image, const std::string& name) {
  const fs::path dir = fs::path(ZV_SHOT_DIR) / g_engine;
  fs::create_directories(dir);
  image.SaveFile((dir / name).string(), wxBITMAP_TYPE_PNG);
}

// The opaque pixels of the cursor the X server shows, as a set of
// offsets from its hot spot.
std::set<std::pair<int, int>> ShownCursor() {
  std::set<std::pair<int, int>> out;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return out;
  if (XFixesCursorImage* c = XFixesGetCursorImage(display)) {
    for (int y = 0; y < c->height; ++y)
      for (int x = 0; x < c->width; ++x)
        if ((c->pixels[y * c->width + x] >> 24) > 0x80) out.insert({x - c->xhot, y - c->yhot});
    XFree(c);
  }
  XCloseDisplay(display);
  return out;
}

// The same of a mode cursor's image in the resource folder.
std::set<std::pair<int, int>> ResourceCursor(UINT id) {
  std::set<std::pair<int, int>> out;
  const EditorRes::CursorRes* res = EditorRes::FindCursor(id);
  wxImage image;
  if (res == nullptr || !image.LoadFile(Wx(EditorRes::CursorPath(id)), wxBITMAP_TYPE_PNG)) return out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (!image.HasAlpha() || image.GetAlpha(x, y) > 0x80) out.insert({x - res->hotX, y - res->hotY});
  return out;
}

// Which of the mode cursors the X server shows: the one whose opaque
// pixels overlap the shown ones best (at least 85 per cent of both), or 0
// when none does (the arrow).
UINT LikestCursor(const std::vector<UINT>& candidates) {
  const auto shown = ShownCursor();
  UINT best = 0;
  double bestScore = 0.85;
  for (UINT id : candidates) {
    const auto image = ResourceCursor(id);
    size_t common = 0;
    for (const auto& p : image) common += shown.count(p);
    const double score = image.empty() || shown.empty()
                             ? 0
                             : std::min(double(common) / double(image.size()), double(common) / double(shown.size()));
    if (score > bestScore) best = id, bestScore = score;
  }
  return best;
}

// Per object the matrices and every facet's corner positions.
std::vector<float> Geometry() {
  std::vector<float> v;
  for (const C3DObject* obj : Doc()->GetModel()->GetObjList()) {
    for (const tagTMATRIX* m : {&obj->m_matrix, &obj->m_localAxes, &obj->m_savedMatrix}) v.insert(v.end(), m->m, m->m + 16);
    for (const CFacet* f : *obj->m_pFacets)
      for (int i = 0; i < f->GetCount(); ++i) {
        const TVECTOR p = f->GetVertex(i)->GetPosition();
        v.insert(v.end(), {p.x, p.y, p.z});
      }
  }
  return v;
}

int Cells() { return Doc()->GetUndoMgr().GetTop() + 1; }

// One editor for the whole program: the suites of both engines share it.
class EditorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    MakeHome();
    const std::string file = g_home + "/grid.stl";
    WriteGrid(file, 10, 4.0f);
    StartEditor(file);
    App().GetMainFrame()->Raise();
    Pump(0.5);
  }
  void TearDown() override { StopEditor(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

// Switches the view to `engine` as View > Options would.
void UseEngine(int engine) {
  g_engine = engine == GLVE_OPENGL ? "opengl" : "software";
  SwitchEngine(engine);
}

class ModesGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test: the grid alone, selected, without a vertex area, the
    // screens as they start, the eye mode, no held key.
    C3DObjManager* model = Doc()->GetModel();
    while (model->GetObjCount() > 1) {
      model->SelectAllObjs(FALSE);
      model->SelectObjAt(1, TRUE);
      CDocEditIf(Doc()).EraseObjects(TRUE);
    }
    model->SelectAllObjs(TRUE);
    model->SelectEntireArea(FALSE);
    Doc()->UpdateAllViews(nullptr, HINT_INIT_VIEW);
    Modes()->SetMode(VM_ROTATE_EYE);
    ASSERT_TRUE(WaitForNewFrame());
    MoveTo(Centre(0));
    // The keys go to the view, as after a click in it.
    View()->SetFocus();
    Pump(0.05);
  }

  // The editor's own message boxes, for the tests that meet them.
  IMessageSink* m_boxes = &GetMessageSink();
  CRecordingMessageSink m_messages{IDYES};
  CScopedMessageSink m_scope{&m_messages};
};

// The tests that look at the picture run in either engine.
class ModesGuiDrawing : public ModesGui, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    UseEngine(GetParam());
    ModesGui::SetUp();
    ASSERT_EQ(View()->GetDevice()->GetDrawEngineType(), GetParam());
  }
  void TearDown() override { UseEngine(GLVE_OPENGL); }
};

INSTANTIATE_TEST_SUITE_P(Engines, ModesGuiDrawing, ::testing::Values(GLVE_SOFTWARE, GLVE_OPENGL),
                         [](const ::testing::TestParamInfo<int>& info) { return EngineName(info.param); });

}  // namespace

// A lasso drawn with clicks and closed by a double click selects exactly
// the facets whose corners a plain point-in-polygon test puts inside; the
// band is drawn over the picture while it is open.
TEST_P(ModesGuiDrawing, LassoSelectsTheFacetsInsideIt) {
  Command(ID_MODE_SELECT_POLYGON);
  ASSERT_EQ(Modes()->GetMode(), VM_SELECT_POLYGON);
  const POINT32 lasso[4] = {Top(-1, 1), Top(34, 3), Top(30, 30), Top(5, 36)};
  Click(lasso[0]);
  for (int i = 1; i < 3; ++i) {
    MoveTo(lasso[i]);
    Click(lasso[i]);
  }
  MoveTo(lasso[3]);  // the last point follows the pointer until the double click
  const wxImage open = Screenshot();
  Save(open, "lasso-open.png");
  // The band's edges, red on the light background (cyan where they cross
  // the black wire lines).
  for (int i = 0; i < 4; ++i) {
    const POINT32 a = lasso[i], b = lasso[(i + 1) % 4];
    int red = 0;
    for (int k = 1; k < 10; ++k) {
      const int x = a.x + (b.x - a.x) * k / 10, y = a.y + (b.y - a.y) * k / 10;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          near = near || open.GetRed(x + dx, y + dy) > open.GetGreen(x + dx, y + dy) + 50;
      red += near;
    }
    EXPECT_GE(red, 6) << "edge " << i;
  }
  Sim().MouseDblClick();
  Pump(0.3);
  EXPECT_EQ(Modes()->GetPolygon(), nullptr);
  // The band is gone from the picture.
  const wxImage closed = Screenshot();
  int red = 0;
  for (int k = 1; k < 10; ++k) {
    const int x = lasso[0].x + (lasso[1].x - lasso[0].x) * k / 10, y = lasso[0].y + (lasso[1].y - lasso[0].y) * k / 10;
    red += closed.GetRed(x, y) > closed.GetGreen(x, y) + 50 && closed.GetBlue(x, y) < 100;
  }
  EXPECT_LE(red, 2);

  // Brute force: every corner strictly inside the lasso, by crossings.
  auto inside = [&](const POINT32& p) {
    bool in = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
      const double xi = lasso[i].x, yi = lasso[i].y, xj = lasso[j].x, yj = lasso[j].y;
      if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  std::set<const CFacet*> expected, selected;
  for (const CFacet* f : *Grid()->m_pFacets) {
    bool all = true, allSelected = true;
    for (int i = 0; i < f->GetCount(); ++i) {
      all = all && inside(PixelOf(f->GetVertex(i)->GetPosition(), kTop));
      allSelected = allSelected && f->GetVertex(i)->IsSelected();
    }
    if (all) expected.insert(f);
    if (allSelected) selected.insert(f);
  }
  EXPECT_GT(expected.size(), 60u);
  EXPECT_LT(expected.size(), 200u);
  EXPECT_EQ(selected, expected);
  Settle();
  Save(Screenshot(), "lasso-selected.png");
}

// A drag in the eye mode turns the perspective camera; the model stays.
TEST_P(ModesGuiDrawing, RotateDragTurnsTheCameraNotTheModel) {
  tagGLVIEW_TRANSFORM_STATE before, after;
  View()->GetScreenCtrl()->GetScreen(0)->GetState(before);
  const std::vector<float> shape = Geometry();
  const int cells = Cells();
  const wxImage first = Screenshot();
  const POINT32 c = Centre(0);
  Drag(c, POINT32{c.x + 60, c.y + 30}, 10);
  Settle();
  View()->GetScreenCtrl()->GetScreen(0)->GetState(after);
  EXPECT_FALSE(after.angles.IsIdentical(before.angles));
  EXPECT_EQ(Geometry(), shape);
  EXPECT_EQ(Cells(), cells);
  const wxImage turned = Screenshot();
  Save(turned, "eye-rotated.png");
  // The perspective view shows something else now; the top view does not.
  auto differ = [&](int screen) {
    const RECT32& r = *View()->GetScreenCtrl()->GetScreen(screen)->GetViewportRect();
    int n = 0;
    for (int y = r.top + 20; y < r.bottom - 20; ++y)
      for (int x = r.left + 60; x < r.right - 5; ++x)
        n += first.GetRed(x, y) != turned.GetRed(x, y) || first.GetBlue(x, y) != turned.GetBlue(x, y);
    return n;
  };
  // (In the top view at most the 3D cursor moved.)
  EXPECT_GT(differ(0), 10 * differ(kTop));
  EXPECT_GT(differ(0), 1000);
}

namespace {

// A second grid beside the first (60 mm along x, 5 mm up), both shown
// whole.
void AddSecondGrid() {
  C3DObject* copy = C3DObject::Create(Doc()->GetPreferences());
  for (CVertex* v : *Grid()->m_pVertices) copy->m_pVertices->AddNewVertex(v->GetPosition() + TVECTOR(60, 0, 5));
  for (CFacet* f : *Grid()->m_pFacets)
    copy->m_pFacets->AddFacet((*copy->m_pVertices)[f->GetVertex(0)->index], (*copy->m_pVertices)[f->GetVertex(1)->index],
                              (*copy->m_pVertices)[f->GetVertex(2)->index], nullptr);
  Doc()->GetModel()->AddObj(copy);
  Doc()->UpdateAllViews(nullptr, HINT_INIT_VIEW);
}

}  // namespace

// Every mode through its command: the cursor the X server shows over the
// perspective view and the status prompt.
TEST_F(ModesGui, EveryModeShowsItsCursorAndPrompt) {
  // Align needs a second object.
  AddSecondGrid();
  Doc()->GetModel()->SelectAllObjs(TRUE);
  Doc()->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  ASSERT_TRUE(WaitForNewFrame());

  struct Row {
    UINT command;
    int mode;
    UINT cursor;  // 0: the arrow
    UINT prompt;
  };
  const Row rows[] = {
      {6000, 1, 0, 0},           {6001, 2, 0, 0},         {6002, 3, 0, 0},
      {6003, 4, IDCUR_ROTATE, 0}, {6004, 5, IDCUR_MOVE, 0}, {6005, 6, IDCUR_ENLARGE, 0},
      {6006, 7, IDCUR_UNISCALE, 0}, {6008, 9, IDCUR_ALIGN_1_1, IDS_ALIGN_FIRST}, {6010, 10, IDCUR_REVERSE, 0},
      {6011, 11, IDCUR_ROTATE_EYE, 0}, {6012, 12, IDCUR_MOVE_EYE, 0}, {6013, 15, IDCUR_ZOOM, 0},
      {6016, 17, 0, 0},          {6015, 20, 0, IDS_PATCH_CORNER},
  };
  std::vector<UINT> candidates;
  for (const Row& r : rows)
    if (r.cursor != 0) candidates.push_back(r.cursor);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    Command(r.command);
    ASSERT_EQ(Modes()->GetMode(), r.mode);
    // The pointer moves over the perspective view (the patch mode shows
    // the top view alone).
    MoveTo(POINT32{Centre(r.mode == VM_PATCH_RANGE ? kTop : 0).x + 3, Centre(r.mode == VM_PATCH_RANGE ? kTop : 0).y});
    MoveTo(Centre(r.mode == VM_PATCH_RANGE ? kTop : 0));
    EXPECT_EQ(LikestCursor(candidates), r.cursor);
    if (r.prompt != 0) {
      const std::string text = Std(App().GetMainFrame()->GetStatusBar()->GetStatusText(0));
      EXPECT_EQ(text, r.prompt == IDS_PATCH_CORNER ? FormatStringId(IDS_PATCH_CORNER, {"1st"}) : LoadString(r.prompt));
    }
    Command(ID_MODE_ROTATE_EYE);
  }
  // Held keys: Ctrl pans in any mode, Space turns the eye.
  Command(ID_MODE_ROTATE);
  MoveTo(Centre(0));
  KeyDown(WXK_CONTROL);
  EXPECT_EQ(LikestCursor(candidates), UINT{IDCUR_MOVE_EYE});
  KeyUp(WXK_CONTROL);
  MoveTo(POINT32{Centre(0).x + 2, Centre(0).y});
  EXPECT_EQ(LikestCursor(candidates), UINT{IDCUR_ROTATE});
  // A key held while another window takes the keyboard is let go for the
  // view: it comes up elsewhere.
  View()->SetFocus();
  KeyDown(WXK_CONTROL);
  ASSERT_EQ(Modes()->GetHeldKey(), HK_CTRL);
  {
    wxFrame other(nullptr, wxID_ANY, "other");
    other.Show();
    other.SetFocus();
    PumpUntil([] { return Modes()->GetHeldKey() == HK_NONE; }, 3);
    EXPECT_EQ(Modes()->GetHeldKey(), HK_NONE);
    KeyUp(WXK_CONTROL);
  }
  Pump(0.2);
}

// The top screen clicked, the pointer moved over the perspective screen and
// a held key (Space, Ctrl) pressed and let go there, through the X server:
// the eye rotates, as it does over that screen, rather than moving: the
// mode of a key let go follows the screen under the pointer, as a move
// does, not the screen clicked last. Each step waits for the view to have
// taken its input, however late that is.
TEST_F(ModesGui, AKeyLetGoOverThePerspectiveScreenLeavesTheEyeRotating) {
  const POINT32 top = Centre(kTop), perspective = Centre(0);
  auto pointerTo = [](const POINT32& client) {
    const wxPoint p = View()->ClientToScreen(wxPoint(client.x, client.y));
    FakeMotion(p);
    return PumpUntil([&] { return wxGetMousePosition() == p; });
  };
  auto button = [](bool down) {
    down ? Sim().MouseDown() : Sim().MouseUp();
    return PumpUntil([down] { return Modes()->IsLeftButtonHeld() == down; });
  };
  const std::pair<KeySym, int> keys[] = {{XK_space, HK_SPACE}, {XK_Control_L, HK_CTRL}};
  for (const auto& [key, held] : keys) {
    SCOPED_TRACE(XKeysymToString(key));
    // A click on the top screen makes it the active screen.
    ASSERT_TRUE(pointerTo(top));
    ASSERT_TRUE(PumpUntil([] { return Modes()->GetTempMode() == VM_MOVE_EYE; }));
    ASSERT_TRUE(button(true));
    ASSERT_TRUE(button(false));
    ASSERT_EQ(View()->GetScreenCtrl()->GetActiveScreen()->GetIndex(), kTop);
    // Over the perspective screen the view rotates the eye.
    ASSERT_TRUE(pointerTo(perspective));
    ASSERT_TRUE(PumpUntil([] { return Modes()->GetTempMode() == VM_NONE; }));
    FakeKey(key, true);
    ASSERT_TRUE(PumpUntil([held = held] { return Modes()->GetHeldKey() == held; }));
    FakeKey(key, false);
    ASSERT_TRUE(PumpUntil([] { return Modes()->GetHeldKey() == HK_NONE; }));
    EXPECT_EQ(Modes()->GetEffectiveMode(), VM_ROTATE_EYE) << "a press would move the eye";
    // A drag from where the pointer rests turns the perspective camera.
    IGLViewScreen* screen = View()->GetScreenCtrl()->GetScreen(0);
    float before[3], after[3];
    screen->GetAngles(before);
    const wxRect shown(View()->ClientToScreen(ScreenRect(0).GetPosition()), ScreenRect(0).GetSize());
    Settle();
    const wxImage pictureBefore = ScreenshotOf(shown);
    ASSERT_TRUE(button(true));
    EXPECT_EQ(Modes()->GetEffectiveMode(), VM_ROTATE_EYE);
    for (int dx = 10; dx <= 40; dx += 10) ASSERT_TRUE(pointerTo(POINT32{perspective.x + dx, perspective.y}));
    EXPECT_TRUE(PumpUntil([&] {
      screen->GetAngles(after);
      return after[0] != before[0] || after[1] != before[1] || after[2] != before[2];
    }, 10)) << "the perspective camera did not turn";
    ASSERT_TRUE(button(false));
    Settle();
    // The grid shows turned on the perspective screen.
    const wxImage pictureAfter = ScreenshotOf(shown);
    Save(pictureAfter, std::string("key-let-go-") + XKeysymToString(key) + ".png");
    EXPECT_NE(DarkPixels(pictureBefore, wxRect(pictureBefore.GetSize())), 0);
    EXPECT_NE(std::vector<unsigned char>(pictureBefore.GetData(), pictureBefore.GetData() + 3 * shown.width * shown.height),
              std::vector<unsigned char>(pictureAfter.GetData(), pictureAfter.GetData() + 3 * shown.width * shown.height))
        << "the perspective screen shows the same picture";
  }
}

// The edits of the modes through real drags: each leaves one undo cell
// that takes it back to the very same model.
TEST_F(ModesGui, DragsEditUnderOneUndoCell) {
  struct Edit {
    UINT command;
    int key;  // held during the drag, 0: none
    POINT32 (*from)();
    POINT32 (*to)();
    std::function<bool()> done;
  };
  const Edit edits[] = {
      // A quarter turn about the centre (20, 20) with Shift: exactly.
      {ID_MODE_ROTATE, WXK_SHIFT, [] { return Top(30, 20); }, [] { return Top(20, 30); },
       [] {
         const TVECTOR p = Grid()->m_matrix.Transform(TVECTOR(30, 20, 0));
         return (p - TVECTOR(20, 30, 0)).Length() < 1e-3f;
       }},
      {ID_MODE_MOVE, 0, [] { return Top(20, 20); }, [] { return Top(30, 20); },
       [] { return std::fabs(Grid()->m_matrix.m[12] - 10) < 0.6f && std::fabs(Grid()->m_matrix.m[13]) < 0.6f; }},
      {ID_MODE_ENLARGE, 0, [] { return Top(30, 20); }, [] { return Top(38, 20); },
       [] { return Grid()->m_matrix.m[0] > 1.2f && std::fabs(Grid()->m_matrix.m[5] - 1) < 1e-5f; }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.command);
    Command(e.command);
    const std::vector<float> shape = Geometry();
    const int cells = Cells();
    if (e.key != 0) KeyDown(e.key);
    Drag(e.from(), e.to(), 16);
    if (e.key != 0) KeyUp(e.key);
    EXPECT_TRUE(e.done());
    EXPECT_EQ(Cells(), cells + 1);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Geometry(), shape);
    Command(ID_MODE_ROTATE_EYE);
  }
}

// The area move: the grid's left columns follow the drag, the rest stays;
// a drag that ends on the tool bar, outside the view, ends as well.
TEST_F(ModesGui, AreaMoveEndsCleanlyOutsideTheView) {
  for (CVertex* v : *Grid()->m_pVertices) v->SetSelected(v->GetPosition().x <= 8);
  Doc()->UpdateAllViews(nullptr, HINT_REDRAW);
  Command(ID_MODE_MOVE_AREA);
  ASSERT_EQ(Modes()->GetMode(), VM_MOVE_AREA);
  const std::vector<float> shape = Geometry();
  const int cells = Cells();
  const POINT32 from = Top(4, 20);
  MoveTo(from);
  Down();
  DragMoves(from, Top(14, 20), 6);
  // Out of the view, up over the frame's bars, and the button comes up.
  const wxPoint outside = View()->ScreenToClient(App().GetMainFrame()->GetScreenPosition() + wxPoint(40, 10));
  DragMoves(Top(14, 20), POINT32{outside.x, outside.y}, 4);
  Up();
  EXPECT_FALSE(Modes()->IsLeftButtonHeld());
  EXPECT_FALSE(Modes()->IsAreaMoveRunning());
  EXPECT_TRUE(View()->IsDrawEnabled());
  EXPECT_EQ(Cells(), cells + 1);
  // The mesh took the move the screen showed at the release.
  EXPECT_NE(Geometry(), shape);
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Geometry(), shape);

  // Another window takes the mouse in the middle of a drag: it ends there.
  MoveTo(from);
  Down();
  DragMoves(from, Top(10, 20), 4);
  {
    wxFrame other(nullptr, wxID_ANY, "other");
    other.Show();
    other.CaptureMouse();
    Pump(0.1);
    other.ReleaseMouse();
  }
  Up();
  EXPECT_FALSE(Modes()->IsAreaMoveRunning());
  EXPECT_TRUE(View()->IsDrawEnabled());
  EXPECT_EQ(Cells(), cells + 1);
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Geometry(), shape);
}

namespace {

// Pixels near the segment a-b (sampled, each within one pixel) that `is`
// accepts.
int AlongSegment(const wxImage& image, POINT32 a, POINT32 b, const std::function<bool(int, int, int)>& is) {
  int n = 0;
  for (int k = 1; k < 20; ++k) {
    const int x = a.x + (b.x - a.x) * k / 20, y = a.y + (b.y - a.y) * k / 20;
    bool hit = false;
    for (int dy = -1; dy <= 1 && !hit; ++dy)
      for (int dx = -1; dx <= 1 && !hit; ++dx)
        hit = x + dx >= 0 && y + dy >= 0 && x + dx < image.GetWidth() && y + dy < image.GetHeight() &&
              is(image.GetRed(x + dx, y + dy), image.GetGreen(x + dx, y + dy), image.GetBlue(x + dx, y + dy));
    n += hit;
  }
  return n;
}

bool Red(int r, int g, int b) { return r > 200 && g < 80 && b < 80; }
bool Yellow(int r, int g, int b) { return r > 200 && g > 200 && b < 80; }

}  // namespace

// What the modes draw over the picture follows the mouse: the rubber
// rectangle, the guide line of a rotation, the facet under the pointer,
// the measured pair and the patch outline.
TEST_P(ModesGuiDrawing, OverlaysFollowTheMouse) {
  // Rubber rectangle, halfway through the drag.
  Command(ID_MODE_SELECT_RECT);
  // From inside the top view (a press picks the view the band is for).
  const POINT32 a = Top(18, 41), b = Top(-1, -1);
  MoveTo(a);
  Down();
  DragMoves(a, b, 6);
  Pump(0.2);
  wxImage shot = Screenshot();
  Save(shot, "rectangle.png");
  auto reddish = [](int r, int g, int) { return r > g + 50; };
  EXPECT_GE(AlongSegment(shot, a, POINT32{a.x, b.y}, reddish), 12);
  EXPECT_GE(AlongSegment(shot, POINT32{b.x, a.y}, b, reddish), 12);
  EXPECT_EQ(View()->GetScreenCtrl()->GetActiveScreen()->GetIndex(), kTop);
  Up();
  Pump(0.2);
  int inside = 0;
  for (CVertex* v : *Grid()->m_pVertices) inside += v->IsSelected() && v->GetPosition().x <= 16;
  EXPECT_EQ(inside, 55);
  Doc()->GetModel()->SelectEntireArea(FALSE);

  // The guide line of a rotation runs from the selection centre to the
  // 3D cursor and moves with the pointer.
  Command(ID_MODE_ROTATE);
  const POINT32 centre = Top(20, 20);
  // Slanted, so that no line of the grid hides the guide line whatever
  // size the window manager leaves the view.
  MoveTo(Top(36, 23));
  const wxImage before = Screenshot();
  MoveTo(Top(23, 36));
  const wxImage after = Screenshot();
  Save(after, "guide-line.png");
  // The line is dashed: a point counts when it or a pixel next to it
  // changed.
  auto changed = [&](const wxImage& x, const wxImage& y, POINT32 p, POINT32 q) {
    int n = 0;
    for (int k = 2; k < 18; ++k) {
      const int px = p.x + (q.x - p.x) * k / 20, py = p.y + (q.y - p.y) * k / 20;
      bool any = false;
      for (int dy = -1; dy <= 1 && !any; ++dy)
        for (int dx = -1; dx <= 1 && !any; ++dx) any = x.GetRed(px + dx, py + dy) != y.GetRed(px + dx, py + dy);
      n += any;
    }
    return n;
  };
  EXPECT_GE(changed(before, after, centre, Top(23, 36)), 12);  // drawn
  EXPECT_GE(changed(before, after, centre, Top(36, 23)), 12);  // gone

  // The facet under the pointer of the reverse mode, outlined in yellow.
  Command(ID_MODE_REVERSE);
  MoveTo(Top(21, 23));
  Pump(0.2);
  shot = Screenshot();
  Save(shot, "picked-facet.png");
  EXPECT_GE(AlongSegment(shot, Top(20, 20), Top(24, 24), Yellow), 8);

  // A measured pair: the line from the first point to the pointer, and the
  // red mark at the pointer's vertex.
  Command(ID_MODE_COORDINATES);
  Click(Top(0, 0));
  MoveTo(Top(32, 16));
  Pump(0.2);
  shot = Screenshot();
  Save(shot, "measure.png");
  EXPECT_GE(AlongSegment(shot, Top(0, 0), Top(32, 16), Red), 12);
  const POINT32 mark = Top(32, 16);
  EXPECT_TRUE(Red(shot.GetRed(mark.x + 10, mark.y - 9), shot.GetGreen(mark.x + 10, mark.y - 9),
                  shot.GetBlue(mark.x + 10, mark.y - 9)));
  EXPECT_EQ(View()->GetCoordBar()->GetField(IDC_COORD2_X), "32.000");
  Command(ID_MODE_COORDINATES);

  // The open patch: its corners and the band to the hovered vertex.
  Command(ID_MODE_PATCH_RANGE);
  ASSERT_EQ(Modes()->GetMode(), VM_PATCH_RANGE);
  Settle();
  Click(Top(0, 0));
  Click(Top(40, 0));
  MoveTo(Top(40, 40));
  Pump(0.2);
  shot = Screenshot();
  Save(shot, "patch.png");
  EXPECT_GE(AlongSegment(shot, Top(0, 0), Top(40, 0), Red), 12);
  EXPECT_GE(AlongSegment(shot, Top(40, 0), Top(40, 40), Red), 12);
  EXPECT_EQ(Std(App().GetMainFrame()->GetStatusBar()->GetStatusText(0)), FormatStringId(IDS_PATCH_CORNER, {"3rd"}));
  // Escape twice takes the corners back; once more leaves the mode and
  // brings the four screens back.
  for (int i = 0; i < 3; ++i) {
    KeyDown(WXK_ESCAPE);
    KeyUp(WXK_ESCAPE);
  }
  EXPECT_EQ(Modes()->GetMode(), VM_COORDINATES == Modes()->GetPreviousMode() ? VM_COORDINATES : Modes()->GetMode());
  EXPECT_NE(Modes()->GetMode(), VM_PATCH_RANGE);
  EXPECT_EQ(View()->GetScreenCtrl()->GetLayout(), GLVL_QUAD);
}

// Export > IGES as a person does it: four corners of the grid picked in
// the Top screen make a patch, declining a further range writes it (read
// back by OpenCASCADE where it is installed), the surfaces made for the
// export go and the grid stays where it was.
TEST_F(ModesGui, PickedPatchIsWrittenAsIges) {
  CQueuedFileDialogs files;
  IFileDialogs* oldFiles = SetFileDialogs(&files);
  const std::string path = g_home + "/patch.igs";
  files.paths = {path};
  const std::vector<float> before = Geometry();
  Command(ID_MODE_PATCH_RANGE);
  ASSERT_EQ(Modes()->GetMode(), VM_PATCH_RANGE);
  Settle();
  bool asked = false;
  WhenShown<CCurvedSurfDlg>([&asked](CCurvedSurfDlg& d) {
    asked = true;
    Press(&d, wxID_OK);
  });
  Click(Top(0, 0));
  Click(Top(40, 0));
  Click(Top(40, 40));
  m_messages.m_answer = IDNO;  // no further range
  Click(Top(0, 40));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(path); }, 20));
  Settle();
  SetFileDialogs(oldFiles);
  EXPECT_TRUE(asked);
  EXPECT_EQ(files.titles, std::vector<std::string>{"Export to IGES"});
  EXPECT_NE(Modes()->GetMode(), VM_PATCH_RANGE);
  EXPECT_EQ(Doc()->GetModel()->GetCurvedSurfaceCount(), 0);
  EXPECT_EQ(Doc()->GetModel()->GetObjCount(), 1);
  EXPECT_EQ(Geometry(), before);
  ASSERT_FALSE(m_messages.m_entries.empty());
  EXPECT_EQ(m_messages.m_entries.back().text, LoadString(IDS_CONTINUE_RANGE));

  const std::string reader = ZV_OCC_IGES_READER;
  if (reader.empty()) GTEST_SKIP() << "OpenCASCADE is not installed: the IGES file is not read back";
  auto [out, status] = RunCommand(Quote(reader) + " " + Quote(path));
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(NumberAfter(out, "read"), 1) << out;
  EXPECT_EQ(NumberAfter(out, "faces"), 1) << out;
  EXPECT_EQ(NumberAfter(out, "valid"), 1) << out;
}

namespace {

// Keys pressed and released, with time for the window that has the focus.
void Keys(const std::vector<int>& keys) {
  for (int key : keys) {
    Sim().Char(key);
    Pump(0.1);
  }
}

// The release of the click on the fourth corner: the export's first
// dialog comes up while the button is still down.
void ReleaseCornerClick() {
  Sim().MouseUp();
  Pump(0.1);
}

// The whole grid's patch picked in the Top screen; the export runs at the
// fourth corner, after the answer No to a further range.
void PickGridPatch(CRecordingMessageSink& messages) {
  Command(ID_MODE_PATCH_RANGE);
  ASSERT_EQ(Modes()->GetMode(), VM_PATCH_RANGE);
  Settle();
  Click(Top(0, 0));
  Click(Top(40, 0));
  Click(Top(40, 40));
  messages.m_answer = IDNO;
  Click(Top(0, 40));
  Settle();
}

// Runs `script` once a modal dialog of type T is up and `ready` holds,
// half a second later, so that its window has the focus.
template <class T>
void WhenShownAndReady(std::function<bool()> ready, std::function<void(T&)> script) {
  auto* timer = new wxTimer;
  auto since = std::make_shared<std::chrono::steady_clock::time_point>();
  timer->Bind(wxEVT_TIMER, [timer, ready, script, since](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<T*>(w); d != nullptr && d->IsModal() && d->IsShownOnScreen() && ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (*since == std::chrono::steady_clock::time_point()) *since = now;
        if (now - *since < std::chrono::milliseconds(500)) return;
        timer->Stop();
        // The script pumps events: the timer (and this handler) may go
        // while it runs.
        const std::function<void(T&)> run = script;
        wxTheApp->CallAfter([timer] { delete timer; });
        run(*d);
        return;
      }
  });
  timer->Start(20);
}

// The toolkit's file chooser is no top-level window of its own: it is
// seen through the hook every modal dialog passes. One left open for long
// (its script never ran) is cancelled, and the test fails.
class CFileChooserWatch : public wxModalDialogHook {
 public:
  CFileChooserWatch() {
    Register();
    m_watchdog.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (shown != nullptr && std::chrono::steady_clock::now() - m_since > std::chrono::seconds(15)) {
        ADD_FAILURE() << "the file chooser was left open";
        shown->EndModal(wxID_CANCEL);
      }
    });
    m_watchdog.Start(500);
  }
  ~CFileChooserWatch() override { Unregister(); }

  // Runs `script` half a second after the chooser came up for the `nth`
  // time, when it has the focus.
  void WhenShown(int nth, std::function<void()> script) {
    auto& timer = m_timers.emplace_back(std::make_unique<wxTimer>());
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    wxTimer* t = timer.get();
    t->Bind(wxEVT_TIMER, [this, t, nth, script, since](wxTimerEvent&) {
      if (shown == nullptr || count != nth) return;
      const auto now = std::chrono::steady_clock::now();
      if (*since == std::chrono::steady_clock::time_point()) *since = now;
      if (now - *since < std::chrono::milliseconds(500)) return;
      t->Stop();
      script();
    });
    t->Start(20);
  }

  wxFileDialog* shown = nullptr;  // up now
  int count = 0;                  // times shown

 protected:
  int Enter(wxDialog* dialog) override {
    // The chooser's own showing and its dialog's both pass the hook.
    if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog); chooser != nullptr && shown == nullptr) {
      shown = chooser;
      ++count;
      m_since = std::chrono::steady_clock::now();
    }
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == shown) shown = nullptr;
  }

 private:
  wxTimer m_watchdog;
  std::chrono::steady_clock::time_point m_since;
  std::vector<std::unique_ptr<wxTimer>> m_timers;
};

std::string ReadIges(const std::string& path) {
  auto [out, status] = RunCommand(Quote(ZV_OCC_IGES_READER) + " " + Quote(path));
  EXPECT_EQ(status, 0) << out;
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A Preview with one shape and OK with another: the file has the surface
// of the shape chosen at OK (3 x 7 + 1 control points a side), not the
// preview's. The slider is moved and the buttons clicked as a person does.
TEST_F(ModesGui, IgesAfterAPreviewFollowsTheShapeChosenAtOk) {
  CQueuedFileDialogs files;
  IFileDialogs* oldFiles = SetFileDialogs(&files);
  const std::string path = g_home + "/after-preview.igs";
  files.paths = {path};
  int previewed = 0, previewShape = 0, shape = 0;
  WhenShownAndReady<CCurvedSurfDlg>([] { return true; }, [&](CCurvedSurfDlg& d) {
    ReleaseCornerClick();
    ClickOn(d.GetSlider());
    Keys({WXK_HOME});
    previewShape = d.GetShape();
    ClickOn(d.FindWindow(IDC_CURVED_PREVIEW));
    previewed = Doc()->GetModel()->GetCurvedSurfaceCount();
    ClickOn(d.GetSlider());
    Keys({WXK_HOME, WXK_RIGHT});
    shape = d.GetShape();
    ClickOn(d.FindWindow(wxID_OK));
  });
  PickGridPatch(m_messages);
  SetFileDialogs(oldFiles);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(previewShape, 2);
  EXPECT_EQ(previewed, 1);
  EXPECT_EQ(shape, 7);
  EXPECT_EQ(Doc()->GetModel()->GetCurvedSurfaceCount(), 0);
  // The surface's first parameter line: K1 = K2 = 3 x 7.
  const std::string text = FileText(path);
  // (At the start of a line: the global section's time of writing may
  // end in 128 too.)
  const size_t directoryEnd = text.find("\n128,");
  ASSERT_NE(directoryEnd, std::string::npos);
  EXPECT_EQ(text.substr(directoryEnd + 1, 11), "128,21,21,3");
  if (std::string(ZV_OCC_IGES_READER).empty()) GTEST_SKIP() << "OpenCASCADE is not installed: the IGES file is not read back";
  const std::string out = ReadIges(path);
  EXPECT_EQ(NumberAfter(out, "faces"), 1) << out;
  EXPECT_NE(out.find("poles 0 22 22\n"), std::string::npos) << out;
}

// The file chooser offers "grid.igs" with only "grid" selected: a person
// who types "part.igs" gets part.igs, and the file records that name. A
// name the editor completes ("part" becomes part.igs) asks before it
// replaces a file; No goes back to the chooser and leaves the file.
TEST_F(ModesGui, ATypedExtensionIsNotDoubledAndACompletedNameAsksBeforeReplacing) {
  const fs::path folder = fs::path(g_home) / "chooser";
  fs::create_directories(folder);
  // The chooser starts in the working folder; the toolkit's dialogs.
  struct CScope {
    fs::path cwd = fs::current_path();
    IFileDialogs* files = SetFileDialogs(nullptr);
    ~CScope() {
      fs::current_path(cwd);
      SetFileDialogs(files);
    }
  } scope;
  fs::current_path(folder);
  const std::string part = (folder / "part.igs").string();
  auto answerCurved = [] {
    WhenShownAndReady<CCurvedSurfDlg>([] { return true; }, [](CCurvedSurfDlg& d) {
      ReleaseCornerClick();
      ClickOn(d.FindWindow(wxID_OK));
    });
  };

  CFileChooserWatch chooser;
  answerCurved();
  std::string offered;
  chooser.WhenShown(1, [&] {
    offered = Std(chooser.shown->GetFilename());
    Sim().Text("part.igs");
    Keys({WXK_RETURN});
  });
  PickGridPatch(m_messages);
  EXPECT_EQ(offered, "grid.igs");
  EXPECT_TRUE(fs::exists(part));
  EXPECT_FALSE(fs::exists(part + ".igs"));
  const std::string written = FileText(part);

  // Again, the whole name replaced by "part": the editor's question,
  // answered No, then Escape in the chooser shown again.
  m_messages.m_entries.clear();
  answerCurved();
  chooser.WhenShown(2, [] {
    Sim().Char('a', wxMOD_CONTROL);  // the whole name, its extension too
    Sim().Text("part");
    Keys({WXK_RETURN});
  });
  chooser.WhenShown(3, [] { Keys({WXK_ESCAPE}); });
  PickGridPatch(m_messages);
  ASSERT_EQ(m_messages.m_entries.size(), 2u);
  EXPECT_EQ(m_messages.m_entries[0].text, LoadString(IDS_CONTINUE_RANGE));
  EXPECT_EQ(m_messages.m_entries[1].text, part + " already exists.\nDo you want to replace it?");
  EXPECT_NE(Modes()->GetMode(), VM_PATCH_RANGE);
  EXPECT_EQ(FileText(part), written);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"part.igs"});

  if (std::string(ZV_OCC_IGES_READER).empty()) GTEST_SKIP() << "OpenCASCADE is not installed: the IGES file is not read back";
  const std::string out = ReadIges(part);
  EXPECT_NE(out.find("filename " + part + "\n"), std::string::npos) << out;
  EXPECT_EQ(NumberAfter(out, "faces"), 1) << out;
}

// Save As with the toolkit's chooser: it offers the document's own file,
// "grid.zvx" with only "grid" selected, so typing "copy.zvx" over the
// selection answers "copy.zvx.zvx"; the file is written once under
// "copy.zvx", and the title names it with the program's name.
TEST_F(ModesGui, SaveAsTakesATypedExtensionOnce) {
  struct CScope {
    IFileDialogs* files = SetFileDialogs(nullptr);
    ~CScope() { SetFileDialogs(files); }
  } scope;
  CFileChooserWatch chooser;
  std::string offered;
  chooser.WhenShown(1, [&] {
    offered = Std(chooser.shown->GetPath());
    Sim().Text("copy.zvx");
    Keys({WXK_RETURN});
  });
  CZelvaneWxDoc* doc = App().GetWxDoc();
  ASSERT_TRUE(doc->SaveAs());
  EXPECT_EQ(offered, g_home + "/grid.zvx");
  const std::string copy = g_home + "/copy.zvx";
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(copy + ".zvx"));
  EXPECT_EQ(Std(doc->GetFilename()), copy);
  Pump(0.3);
  EXPECT_EQ(Std(App().GetMainFrame()->GetTitle()), "copy.zvx - Zelvane");
}

namespace {

// The title bar the window manager drew over `window`, read back from the
// X server.
wxImage TitleBar(Window window) {
  const wxRect r = *FramedRect(window);
  return ScreenshotOf(wxRect(r.x, r.y, r.width, TitleBarHeight(window)));
}

// Per row of a title bar its plain background: the colour most of the
// row has.
std::vector<unsigned long> RowBackgrounds(const wxImage& bar) {
  std::vector<unsigned long> out;
  for (int y = 0; y < bar.GetHeight(); ++y) {
    std::map<unsigned long, int> count;
    for (int x = 0; x < bar.GetWidth(); ++x)
      ++count[(unsigned long)bar.GetRed(x, y) << 16 | (unsigned long)bar.GetGreen(x, y) << 8 | bar.GetBlue(x, y)];
    out.push_back(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
  }
  return out;
}

// The runs of columns of a title bar where the window manager drew on
// its background (its icon, the title's letters, its buttons), from
// column `from` on, before column `to`.
std::vector<std::pair<int, int>> InkRuns(const wxImage& bar, const std::vector<unsigned long>& background, int from = 0,
                                         int to = -1) {
  std::vector<std::pair<int, int>> runs;
  for (int x = std::max(from, 0); x < (to < 0 ? bar.GetWidth() : std::min(to, bar.GetWidth())); ++x) {
    bool ink = false;
    // (The rows of the frame's edges left out.)
    for (int y = 2; y + 2 < bar.GetHeight() && !ink; ++y) {
      const unsigned long b = background[static_cast<size_t>(y)];
      ink = std::abs(bar.GetRed(x, y) - int(b >> 16 & 0xFF)) + std::abs(bar.GetGreen(x, y) - int(b >> 8 & 0xFF)) +
                std::abs(bar.GetBlue(x, y) - int(b & 0xFF)) > 90;
    }
    if (!ink) continue;
    if (!runs.empty() && x - runs.back().second <= 3)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

// A title bar with room to spare split at its two widest gaps: the icon
// on the left, the title, the buttons on the right. The title's columns
// and how far the icon and the buttons reach in from either side.
struct TitleBarParts {
  int iconRight = 0, titleLeft = 0, titleRight = 0, buttonsWidth = 0;
};
std::optional<TitleBarParts> SplitTitleBar(const std::vector<std::pair<int, int>>& runs, int width) {
  if (runs.size() < 3) return std::nullopt;
  std::vector<size_t> gaps;  // gap i lies after run i
  for (size_t i = 0; i + 1 < runs.size(); ++i) gaps.push_back(i);
  auto gap = [&](size_t i) { return runs[i + 1].first - runs[i].second; };
  std::sort(gaps.begin(), gaps.end(), [&](size_t a, size_t b) { return gap(a) > gap(b); });
  const size_t left = std::min(gaps[0], gaps[1]), right = std::max(gaps[0], gaps[1]);
  return TitleBarParts{runs[left].second + 1, runs[left + 1].first, runs[right].second, width - runs[right + 1].first};
}

// The toolkit's message box behind an X window of this program.
GtkWidget* WidgetOf(Window window) {
  GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), window);
  gpointer widget = nullptr;
  if (gdk != nullptr) gdk_window_get_user_data(gdk, &widget);
  return static_cast<GtkWidget*>(widget);
}

}  // namespace

// The alignment's "OK?" box, reached as a person does (two grids, the
// align mode, three reference points on each), is wide enough for its
// title as the window manager draws it beside its icon and buttons, the
// title shows whole, and its buttons have the usual spacing. A
// box with a long text and the same title shows the window manager's
// title bar at ease.
TEST_F(ModesGui, TheAlignmentsQuestionShowsItsTitleAndButtonsWhole) {
  AddSecondGrid();
  ASSERT_TRUE(WaitForNewFrame());
  CScopedMessageSink boxes(m_boxes);
  const Window main = XWindowOf(App().GetMainFrame());

  // The title bar at ease.
  std::vector<unsigned long> background;
  std::optional<TitleBarParts> parts;
  EXPECT_TRUE(WithActiveWindow(main, [] {
    AfxMessageBox(std::string(120, 'x'), MB_YESNO | MB_ICONQUESTION);
  }, [&](Window w) {
    const int width = FramedRect(w)->width;
    wxImage bar;
    // Once the window manager has drawn it.
    PumpUntil([&] {
      bar = TitleBar(w);
      background = RowBackgrounds(bar);
      return (parts = SplitTitleBar(InkRuns(bar, background), width)).has_value();
    }, 5);
    Save(bar, "roomy-title-bar.png");
    Sim().Char(WXK_RETURN);
  }));
  ASSERT_TRUE(parts.has_value());
  const int titleWidth = parts->titleRight - parts->titleLeft + 1;

  Command(ID_MODE_ALIGN);
  ASSERT_EQ(Modes()->GetMode(), VM_ALIGN);
  const float first[3][2] = {{0, 0}, {40, 0}, {0, 40}};
  for (int i = 0; i < 2; ++i) {
    Click(Top(first[i][0], first[i][1]));
    Click(Top(first[i][0] + 60, first[i][1]));
  }
  Click(Top(first[2][0], first[2][1]));
  std::optional<wxRect> box;
  std::vector<std::pair<int, int>> title;
  EXPECT_TRUE(WithActiveWindow(main, [&] { Click(Top(first[2][0] + 60, first[2][1])); }, [&](Window w) {
    box = FramedRect(w);
    // What the window manager drew between its icon and its buttons.
    wxImage bar;
    PumpUntil([&] {
      bar = TitleBar(w);
      title = InkRuns(bar, background, parts->iconRight, box->width - parts->buttonsWidth);
      return !title.empty();
    }, 5);
    Save(bar, "question-title-bar.png");
    Save(ScreenshotOf(*box), "question.png");
    // The buttons: as wide as a row of them at their own width, 12
    // pixels apart and from the edges, would be.
    GtkWidget* widget = WidgetOf(w);
    ASSERT_NE(widget, nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(widget));
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList* buttons = gtk_container_get_children(GTK_CONTAINER(area));
    EXPECT_EQ(g_list_length(buttons), 2u);
    int row = 12;
    for (GList* b = buttons; b != nullptr; b = b->next) {
      int minimum = 0, natural = 0;
      gtk_widget_get_preferred_width(static_cast<GtkWidget*>(b->data), &minimum, &natural);
      row += natural + 12;
    }
    g_list_free(buttons);
    EXPECT_GE(gtk_widget_get_allocated_width(area), row);
    Sim().Char(WXK_RETURN);
  }));
  ASSERT_TRUE(box.has_value());
  // Room between the icon and the buttons for the whole title, and the
  // title drawn there whole.
  EXPECT_GE(box->width - parts->iconRight - parts->buttonsWidth, titleWidth + 8) << box->width << " wide";
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(title.back().second - title.front().first + 1, titleWidth) << box->width << " wide";
  // Yes: the second grid is aligned and the mode is the one before.
  EXPECT_TRUE(PumpUntil([] { return Modes()->GetMode() == VM_ROTATE_EYE; }, 5));
}

// The "Cut at plane" panel, opened with its tool bar button through the X
// server, shows its whole title: the window manager draws it between its
// icon and its buttons as wide as on the panel made roomy, not cut short.
TEST_F(ModesGui, TheCutPlanePanelShowsItsWholeTitle) {
  wxAuiToolBar* bar = nullptr;
  for (UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_EDITVIEW_BAR})
    if (auto* b = dynamic_cast<wxAuiToolBar*>(wxWindow::FindWindowById(WxId(id), App().GetMainFrame()));
        b != nullptr && b->FindTool(WxId(ID_EDIT_CUT_SURFACE)) != nullptr)
      bar = b;
  ASSERT_NE(bar, nullptr);
  const wxRect button = bar->GetToolRect(WxId(ID_EDIT_CUT_SURFACE));
  Sim().MouseMove(bar->ClientToScreen(button.GetPosition() + button.GetSize() / 2));
  PumpUntil([&] { return bar->GetScreenRect().Contains(wxGetMousePosition()); }, 2);
  Pump(0.1);
  Sim().MouseClick();
  CSetCutPlaneDlg* panel = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (panel = View()->GetCommands()->GetCutPanel()) != nullptr; }, 10));
  ASSERT_TRUE(WaitUntilFramed(panel));
  const Window w = XWindowOf(panel);
  EXPECT_EQ(TitleOf(w), "Cut at plane");
  // What the window manager drew: the title's columns between the icon
  // and the buttons.
  auto title = [&](const std::string& shot) {
    std::optional<TitleBarParts> parts;
    wxImage shown;
    PumpUntil([&] {
      shown = TitleBar(w);
      return (parts = SplitTitleBar(InkRuns(shown, RowBackgrounds(shown)), shown.GetWidth())).has_value();
    }, 5);
    Save(shown, shot);
    return parts;
  };
  const std::optional<TitleBarParts> asOpened = title("cut-panel-title.png");
  const wxRect framed = *FramedRect(w);
  Save(ScreenshotOf(framed), "cut-panel.png");
  const wxSize opened = panel->GetSize();
  panel->SetSize(wxSize(opened.x + 300, opened.y));
  ASSERT_TRUE(WaitUntilResized(panel, opened));
  const std::optional<TitleBarParts> roomy = title("cut-panel-title-roomy.png");
  ASSERT_TRUE(asOpened.has_value());
  ASSERT_TRUE(roomy.has_value());
  const int titleWidth = roomy->titleRight - roomy->titleLeft + 1;
  EXPECT_EQ(asOpened->titleRight - asOpened->titleLeft + 1, titleWidth)
      << "the title shows cut short at " << opened.x << " wide";
  // With room to spare between the icon and the buttons.
  EXPECT_GE(framed.width - asOpened->iconRight - asOpened->buttonsWidth, titleWidth + 8);
  // Exit, as a person leaves the panel.
  const wxRect exit = panel->FindWindow(wxID_CANCEL)->GetScreenRect();
  Sim().MouseMove(exit.GetPosition() + exit.GetSize() / 2);
  PumpUntil([&] { return exit.Contains(wxGetMousePosition()); }, 2);
  Sim().MouseClick();
  EXPECT_TRUE(PumpUntil([] { return View()->GetCommands()->GetCutPanel() == nullptr; }, 10));
}
