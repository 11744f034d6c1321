// The tool modes through the controller's mouse and key handlers, on a
// small scene in the quad view of the off-screen software engine: two
// flat grids, A (selected, current) and B beside it and a little higher.
// Mice move in the top view, where world x runs right and y up.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "document/Aligner.h"
#include "document/tests/EditFixtures.h"
#include "editor/core/Overlays.h"
#include "editor/core/SetPatch.h"
#include "editor/core/ViewStatSaver.h"
#include "editor/res/Resources.h"
#include "editor/testsupport/ModeTestHost.h"
#include "mesh/Facet.h"
#include "platform/Messages.h"

namespace {

constexpr int kTop = 1;
using K = CViewModeCtrl;

class CModeTest : public CEditTest {
 public:
  using CEditTest::Model;
  using CEditTest::Undo;
  using CEditTest::m_doc;
  using CEditTest::m_messages;

  void SetUp() override {
    CEditTest::SetUp();
    EditorRes::InitResources();
    m_a = AddGrid("A", 10, 4.0f, TVECTOR(0, 0, 0));
    m_b = AddGrid("B", 4, 4.0f, TVECTOR(60, 0, 5));
    SelectOnly({"A"});
    // The host is the document's first view: the one whose drawing the
    // edit operations switch off.
    m_doc->RemoveView(&m_view);
    m_host = std::make_unique<CModeTestHost>(m_doc.get());
    m_doc->AddView(&m_view);
    m_host->InitialUpdate();
  }
  void TearDown() override {
    m_host.reset();
    CEditTest::TearDown();
  }

  // An n x n grid of triangles of `pitch` at `origin`, in the plane z = origin.z.
  C3DObject* AddGrid(const std::string& name, int n, float pitch, const TVECTOR& origin) {
    C3DObject* obj = NewObject(name);
    std::vector<CVertex*> v;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) v.push_back(obj->m_pVertices->AddNewVertex(origin + TVECTOR(i * pitch, j * pitch, 0)));
    auto at = [&](int i, int j) { return v[static_cast<size_t>(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j), at(i + 1, j + 1), nullptr);
        obj->m_pFacets->AddFacet(at(i, j), at(i + 1, j + 1), at(i, j + 1), nullptr);
      }
    return obj;
  }

  CModeTestHost& Host() { return *m_host; }
  CViewModeCtrl& Modes() { return m_host->Modes(); }
  POINT32 Top(float x, float y, float z = 0) { return m_host->PixelOf(TVECTOR(x, y, z), kTop); }
  TVECTOR World(const C3DObject* obj, const TVECTOR& p) { return obj->m_matrix.Transform(p); }
  std::set<int> SelectedVertices(const C3DObject* obj) {
    std::set<int> out;
    for (int i = 0; i < obj->m_pVertices->GetSize(); ++i)
      if ((*obj->m_pVertices)[i]->IsSelected()) out.insert(i);
    return out;
  }
  // The vertices whose pixel on the top view satisfies `inside`.
  std::set<int> VerticesWhere(const C3DObject* obj, const std::function<bool(const POINT32&)>& inside) {
    std::set<int> out;
    for (int i = 0; i < obj->m_pVertices->GetSize(); ++i)
      if (inside(Top((*obj->m_pVertices)[i]->GetPosition().x, (*obj->m_pVertices)[i]->GetPosition().y, (*obj->m_pVertices)[i]->GetPosition().z)))
        out.insert(i);
    return out;
  }
  tagGLVIEW_TRANSFORM_STATE State(int screen) {
    tagGLVIEW_TRANSFORM_STATE s;
    m_host->Screen(screen)->GetState(s);
    return s;
  }
  void MakeCutPlane() {
    TVECTOR min, max;
    ASSERT_TRUE(m_host->Offscreen().Buffers().GetWorldBox(min, max));
    m_host->m_cutPlane = std::make_unique<CObjCutPlane>();
    ASSERT_TRUE(m_host->m_cutPlane->Create(min, max));
    m_host->m_cutPanel = true;
  }
  // What an edit changes and its undo cell restores: per object the
  // placement matrices and, facet by facet, the corners' positions (the
  // selection is no part of it).
  using Shape = std::vector<std::vector<float>>;
  Shape Geometry() {
    Shape out;
    for (const C3DObject* obj : Model().GetObjList()) {
      std::vector<float> v;
      for (const tagTMATRIX* m : {&obj->m_matrix, &obj->m_localAxes, &obj->m_savedMatrix}) v.insert(v.end(), m->m, m->m + 16);
      for (const CFacet* f : *obj->m_pFacets)
        for (int i = 0; i < f->GetCount(); ++i) {
          const TVECTOR p = f->GetVertex(i)->GetPosition();
          v.insert(v.end(), {p.x, p.y, p.z});
        }
      out.push_back(std::move(v));
    }
    return out;
  }
  int Cells() { return Undo().GetTop() + 1; }
  // Objects by shape, and the cameras.
  struct Picture {
    Shape model;
    std::vector<std::vector<uint8_t>> cameras;
    bool operator==(const Picture&) const = default;
  };
  Picture Look() {
    Picture p{Geometry(), {}};
    for (int i = 0; i < 4; ++i) {
      tagGLVIEW_TRANSFORM_STATE s = State(i);
      const auto* b = reinterpret_cast<const uint8_t*>(&s);
      p.cameras.emplace_back(b, b + sizeof s);
    }
    return p;
  }
  bool Hinted(uint32_t hint) const {
    return std::find(m_host->m_hints.begin(), m_host->m_hints.end(), hint) != m_host->m_hints.end();
  }

  C3DObject* m_a = nullptr;
  C3DObject* m_b = nullptr;
  std::unique_ptr<CModeTestHost> m_host;
};

bool Near(const TVECTOR& a, const TVECTOR& b, float tol = 1e-3f) { return (a - b).Length() <= tol; }

// ---------------------------------------------------------------------------
// The mode table: command, mode, cursor and prompt, and what a scripted
// press-drag-release does to the scene, with the undo cells it leaves.

struct ModeCase {
  const char* name;
  UINT command;
  int mode;
  UINT cursor;
  UINT prompt;  // status prompt of the mode, 0: none
  int answer;   // how the user answers the mode's questions
  int cells;    // undo cells the gesture leaves
  std::function<void(CModeTest&)> prepare;
  std::function<void(CModeTest&)> gesture;
  std::function<void(CModeTest&)> check;
};

void Nothing(CModeTest&) {}

const ModeCase kModeCases[] = {
    {"SelectObject", 6000, 1, K::kCursorArrow, 0, IDYES, 0, Nothing,
     [](CModeTest& t) { t.Host().Click(t.Top(68, 8, 5)); },
     [](CModeTest& t) {
       EXPECT_FALSE(t.m_a->IsSelected());
       EXPECT_TRUE(t.m_b->IsSelected());
       EXPECT_EQ(t.Model().GetCurrentObj(), t.m_b);
       EXPECT_EQ(t.Host().m_commands, std::vector<UINT>{ID_VIEW_SELECTION_CHANGED});
       EXPECT_TRUE(t.Hinted(HINT_OBJLIST));
       // A click beside every object deselects all, and keeps the current object.
       t.Host().Click(t.Top(50, 40));
       EXPECT_FALSE(t.Model().IsAnyObjSelected());
       EXPECT_EQ(t.Model().GetCurrentObj(), t.m_b);
     }},
    {"SelectObjectLocal", 6000, 1, K::kCursorArrow, 0, IDYES, 1, [](CModeTest& t) { t.Host().m_global = FALSE; },
     [](CModeTest& t) { t.Host().Click(t.Top(68, 8, 5)); },
     [](CModeTest& t) {
       // The local axes follow the new current object, in one undo step.
       EXPECT_EQ(t.Model().GetCurrentObj(), t.m_b);
       EXPECT_EQ(t.Undo().GetTopCell()->GetKind(), UNDO_REPLACEMAT);
     }},
    {"SelectRectangle", 6001, 2, K::kCursorArrow, 0, IDYES, 0, Nothing,
     [](CModeTest& t) { t.Host().Drag(t.Top(-2, -2), t.Top(18, 42)); },
     [](CModeTest& t) {
       const RECT32 r{t.Top(-2, -2).x, t.Top(18, 42).y, t.Top(18, 42).x, t.Top(-2, -2).y};
       const std::set<int> inside = t.VerticesWhere(t.m_a, [&](const POINT32& p) {
         return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
       });
       EXPECT_EQ(inside.size(), 55u);  // the columns x = 0 to 16
       EXPECT_EQ(t.SelectedVertices(t.m_a), inside);
       EXPECT_TRUE(t.SelectedVertices(t.m_b).empty());
       EXPECT_EQ(t.Modes().GetRubberRect(), nullptr);
     }},
    {"SelectPolygon", 6002, 3, K::kCursorArrow, 0, IDYES, 0, Nothing,
     [](CModeTest& t) {
       CModeTestHost& h = t.Host();
       h.Click(t.Top(-2, -2));
       h.Move(t.Top(32, -2));
       h.Click(t.Top(32, -2));
       h.Move(t.Top(-2, 32));
       h.Click(t.Top(-2, 32));
       h.DoubleClick(t.Top(-2, 32));
     },
     [](CModeTest& t) {
       // Brute force: the vertices whose pixel lies in the triangle, none
       // of them close to its edges.
       const POINT32 a = t.Top(-2, -2), b = t.Top(32, -2), c = t.Top(-2, 32);
       auto side = [](const POINT32& p, const POINT32& q, const POINT32& r) {
         return double(q.x - p.x) * (r.y - p.y) - double(q.y - p.y) * (r.x - p.x);
       };
       const std::set<int> inside = t.VerticesWhere(t.m_a, [&](const POINT32& p) {
         const double s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
         return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
       });
       EXPECT_EQ(inside.size(), 36u);  // x + y <= 28 on the 4 mm grid
       EXPECT_EQ(t.SelectedVertices(t.m_a), inside);
       EXPECT_EQ(t.Modes().GetPolygon(), nullptr);
     }},
    {"Rotate", 6003, 4, IDCUR_ROTATE, 0, IDYES, 1, Nothing,
     [](CModeTest& t) {
       // Shift turns in steps of 45 degrees: a quarter turn about the
       // selection centre (20, 20), dragged from its right to above it.
       t.Host().KeyDown(K::kKeyShift);
       t.Host().Drag(t.Top(30, 20), t.Top(20, 30), 16);
       t.Host().KeyUp(K::kKeyShift);
     },
     [](CModeTest& t) {
       EXPECT_TRUE(Near(t.World(t.m_a, TVECTOR(30, 20, 0)), TVECTOR(20, 30, 0)));
       EXPECT_TRUE(Near(t.World(t.m_a, TVECTOR(20, 20, 0)), TVECTOR(20, 20, 0)));
       EXPECT_TRUE(t.m_b->m_matrix == tagTMATRIX());
     }},
    {"Move", 6004, 5, IDCUR_MOVE, 0, IDYES, 1, Nothing,
     [](CModeTest& t) { t.Host().Drag(t.Top(20, 20), t.Top(30, 25)); },
     [](CModeTest& t) {
       TVECTOR delta;
       ASSERT_TRUE(t.Host().Screen(kTop)->PixelDeltaToWorld(t.Top(20, 20), t.Top(30, 25), delta));
       EXPECT_TRUE(Near(t.World(t.m_a, TVECTOR(0, 0, 0)), delta));
       EXPECT_NEAR(delta.x, 10, 0.5);
       EXPECT_TRUE(t.m_doc->IsModified());
     }},
    {"EnlargeReduce", 6005, 6, IDCUR_ENLARGE, 0, IDYES, 1, Nothing,
     [](CModeTest& t) { t.Host().Drag(t.Top(30, 20), t.Top(38, 20), 8); },
     [](CModeTest& t) {
       // The first step of the drag sets the reference; each further one
       // grows x by 5 per cent about the centre.
       const float grow = std::pow(1.0526316f, 7.0f);
       EXPECT_NEAR(t.m_a->m_matrix.m[0], grow, 1e-4);
       EXPECT_NEAR(t.m_a->m_matrix.m[5], 1.0f, 1e-6);
       EXPECT_NEAR(t.m_a->m_matrix.m[10], 1.0f, 1e-6);
       EXPECT_TRUE(Near(t.World(t.m_a, TVECTOR(20, 20, 0)), TVECTOR(20, 20, 0)));
     }},
    {"UniScale", 6006, 7, IDCUR_UNISCALE, 0, IDYES, 1, Nothing,
     [](CModeTest& t) { t.Host().Drag(t.Top(30, 20), t.Top(22, 20), 8); },
     [](CModeTest& t) {
       const float shrink = std::pow(0.95f, 7.0f);
       for (int k : {0, 5, 10}) EXPECT_NEAR(t.m_a->m_matrix.m[k], shrink, 1e-4);
     }},
    {"MoveSelectedArea", 6007, 8, K::kCursorArrow, 0, IDYES, 1,
     [](CModeTest& t) {
       for (CVertex* v : *t.m_a->m_pVertices) v->SetSelected(v->GetPosition().x <= 8);
     },
     [](CModeTest& t) { t.Host().Drag(t.Top(4, 20), t.Top(14, 20)); },
     [](CModeTest& t) {
       TVECTOR delta;
       ASSERT_TRUE(t.Host().Screen(kTop)->PixelDeltaToWorld(t.Top(4, 20), t.Top(14, 20), delta));
       const CVertexPtrArray& v = *t.m_a->m_pVertices;
       EXPECT_TRUE(Near(v[0]->GetPosition(), delta));                           // (0, 0) moved
       EXPECT_TRUE(Near(v[10]->GetPosition(), TVECTOR(40, 0, 0)));              // (40, 0) stayed
       EXPECT_FALSE(t.Modes().IsAreaMoveRunning());
       EXPECT_TRUE(t.Host().m_drawOn);
     }},
    {"Align", 6008, 9, IDCUR_ALIGN_1_1, IDS_ALIGN_FIRST, IDYES, 1, Nothing,
     [](CModeTest& t) {
       const TVECTOR points[6] = {{0, 0, 0}, {60, 0, 5}, {40, 0, 0}, {76, 0, 5}, {0, 40, 0}, {60, 16, 5}};
       for (const TVECTOR& p : points) t.Host().Click(t.Top(p.x, p.y, p.z));
     },
     [](CModeTest& t) {
       EXPECT_TRUE(Near(t.World(t.m_b, TVECTOR(60, 0, 5)), TVECTOR(0, 0, 0)));
       EXPECT_TRUE(Near(t.World(t.m_b, TVECTOR(76, 0, 5)), TVECTOR(16, 0, 0)));
       EXPECT_TRUE(Near(t.World(t.m_b, TVECTOR(60, 16, 5)), TVECTOR(0, 16, 0)));
       EXPECT_EQ(t.Modes().GetMode(), VM_ROTATE_EYE);  // Yes: back to the mode before
       EXPECT_EQ(t.m_messages.m_entries.back().text, LoadString(IDS_OK_QUESTION));
     }},
    {"ReverseOrientation", 6010, 10, IDCUR_REVERSE, 0, IDYES, 1, Nothing,
     [](CModeTest& t) { t.Host().Click(t.Top(21, 23)); },
     [](CModeTest& t) {
       for (CFacet* f : *t.m_a->m_pFacets) {
         const TVECTOR n = (f->GetVertex(1)->GetPosition() - f->GetVertex(0)->GetPosition()).Cross(f->GetVertex(2)->GetPosition() - f->GetVertex(0)->GetPosition());
         EXPECT_LT(n.z, 0);  // every facet of the grid now faces down
       }
     }},
    {"RotateEye", 6011, 11, IDCUR_ROTATE_EYE, 0, IDYES, 0, Nothing,
     [](CModeTest& t) {
       const POINT32 c = t.Host().Centre(0);
       t.Host().Drag(c, POINT32{c.x + 40, c.y + 20});
     },
     [](CModeTest& t) {
       EXPECT_FALSE(t.State(0).angles.IsIdentical(TVECTOR(0, 0, 0)));
       EXPECT_TRUE(t.Hinted(HINT_DRAFT | HINT_REDRAW));
       EXPECT_EQ(t.Host().m_hints.back(), uint32_t{HINT_REDRAW});
     }},
    {"MoveEye", 6012, 12, IDCUR_MOVE_EYE, 0, IDYES, 0, Nothing,
     [](CModeTest& t) {
       const POINT32 c = t.Host().Centre(0);
       t.Host().Drag(c, POINT32{c.x + 40, c.y + 20});
     },
     Nothing},
    {"Zoom", 6013, 15, IDCUR_ZOOM, 0, IDYES, 0, Nothing,
     [](CModeTest& t) {
       const POINT32 c = t.Host().Centre(0);
       t.Host().Drag(c, POINT32{c.x, c.y + 40});
     },
     [](CModeTest& t) { EXPECT_TRUE(t.Hinted(HINT_DRAFT | HINT_REDRAW)); }},
    {"Coordinates", 6014, 16, K::kCursorArrow, 0, IDYES, 0, Nothing,
     [](CModeTest& t) {
       t.Host().Click(t.Top(0, 0));
       t.Host().Move(t.Top(40, 4));
       t.Host().Click(t.Top(40, 4));
     },
     [](CModeTest& t) {
       EXPECT_TRUE(t.Host().m_coordBarOpen);
       ASSERT_TRUE(t.Host().m_coords[IViewModeHost::COORD_FIRST] && t.Host().m_coords[IViewModeHost::COORD_SECOND]);
       EXPECT_TRUE(Near(*t.Host().m_coords[IViewModeHost::COORD_FIRST], TVECTOR(0, 0, 0)));
       EXPECT_TRUE(Near(*t.Host().m_coords[IViewModeHost::COORD_SECOND], TVECTOR(40, 4, 0)));
       EXPECT_TRUE(Near(*t.Modes().GetPointPair()->second, TVECTOR(40, 4, 0)));
     }},
    {"VertexInfo", 6016, 17, K::kCursorArrow, 0, IDYES, 0, Nothing,
     [](CModeTest& t) { t.Host().Drag(t.Top(20, 20), t.Top(30, 30)); }, Nothing},
    {"MoveCutPlane", 32929, 18, IDCUR_CUT_MOVE, 0, IDYES, 0, [](CModeTest& t) { t.MakeCutPlane(); },
     [](CModeTest& t) { t.Host().Drag(t.Top(20, 20), t.Top(30, 20)); },
     [](CModeTest& t) {
       TVECTOR min, max, delta;
       t.Host().Offscreen().Buffers().GetWorldBox(min, max);
       ASSERT_TRUE(t.Host().Screen(kTop)->PixelDeltaToWorld(t.Top(20, 20), t.Top(30, 20), delta));
       const TVECTOR middle = (min + max) * 0.5f;
       EXPECT_TRUE(Near(t.Host().m_cutPlane->GetCentreT(), middle + delta, 1e-2f));
       EXPECT_EQ(t.Modes().GetSavedMode(), VM_ROTATE_EYE);
     }},
    {"RotateCutPlane", 32930, 19, IDCUR_CUT_ROTATE, 0, IDYES, 0, [](CModeTest& t) { t.MakeCutPlane(); },
     [](CModeTest& t) {
       t.Host().KeyDown(K::kKeyShift);
       t.Host().Drag(t.Top(30, 20), t.Top(20, 30), 16);
       t.Host().KeyUp(K::kKeyShift);
     },
     [](CModeTest& t) { EXPECT_TRUE(Near(t.Host().m_cutPlane->GetNormal(), TVECTOR(0, -1, 0))); }},
    {"PatchRange", 6015, 20, K::kCursorArrow, IDS_PATCH_CORNER, IDNO, 0, Nothing,
     [](CModeTest& t) {
       for (const TVECTOR& p : {TVECTOR(0, 0, 0), TVECTOR(40, 0, 0), TVECTOR(40, 40, 0), TVECTOR(0, 40, 0)})
         t.Host().Click(t.Top(p.x, p.y));
     },
     [](CModeTest& t) {
       ASSERT_EQ(t.Host().m_exported.size(), 1u);
       const tagPATCH& p = t.Host().m_exported[0];
       // 1st, 2nd, 4th, 3rd picked corner.
       EXPECT_TRUE(Near(p.corner[0], TVECTOR(0, 0, 0)));
       EXPECT_TRUE(Near(p.corner[1], TVECTOR(40, 0, 0)));
       EXPECT_TRUE(Near(p.corner[2], TVECTOR(0, 40, 0)));
       EXPECT_TRUE(Near(p.corner[3], TVECTOR(40, 40, 0)));
       EXPECT_EQ(t.Host().m_commands, std::vector<UINT>{ID_EXPORT_IGES});
       EXPECT_EQ(t.Modes().GetMode(), VM_ROTATE_EYE);
       EXPECT_EQ(t.Host().Quad().GetLayout(), GLVL_QUAD);  // the screens are back
       EXPECT_EQ(t.Host().Screen(kTop)->GetRenderMode(), GLVS_WIRE);
     }},
};

class CModeTableTest : public CModeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CModeTableTest, CursorPromptAndGesture) {
  const ModeCase& c = GetParam();
  m_messages.m_answer = c.answer;
  c.prepare(*this);
  Modes().OnModeCommand(c.command);
  ASSERT_EQ(Modes().GetMode(), c.mode);
  BOOL enable = FALSE, check = FALSE;
  Modes().GetModeCommandState(c.command, enable, check);
  EXPECT_TRUE(enable && check);

  // The cursor over the perspective view, without a move.
  Host().m_pointer = Host().Centre(0);
  Host().UpdateCursor();
  EXPECT_EQ(Host().m_cursorId, c.cursor);
  if (c.prompt != 0) {
    ASSERT_FALSE(Host().m_statusTexts.empty());
    EXPECT_EQ(Host().m_statusTexts.back(), c.prompt == IDS_PATCH_CORNER ? FormatStringId(IDS_PATCH_CORNER, {"1st"})
                                                                        : LoadString(c.prompt));
    EXPECT_TRUE(Host().m_statusLocked);
  }

  const Picture before = Look();
  const int cells = Cells();
  Host().Clear();
  c.gesture(*this);
  c.check(*this);
  EXPECT_FALSE(Modes().IsLeftButtonHeld());
  EXPECT_FALSE(Host().m_capture);
  EXPECT_EQ(Cells(), cells + c.cells);
  if (c.mode == VM_VERTEX_INFO) {
    EXPECT_TRUE(Look() == before);
  }
  if (c.mode == VM_ROTATE_EYE || c.mode == VM_MOVE_EYE || c.mode == VM_ZOOM) {
    EXPECT_TRUE(Look().model == before.model);
    EXPECT_FALSE(Look().cameras == before.cameras);
  }
  if (c.cells == 1) {
    // The one cell takes the whole gesture back.
    Undo().Undo();
    EXPECT_TRUE(Geometry() == before.model);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CModeTableTest, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(CModeTest, CommandsWithoutAModeAndModesThatCannotStart) {
  EXPECT_EQ(CViewModeCtrl::CommandToMode(6009), VM_NONE);  // Merge Objects
  EXPECT_EQ(CViewModeCtrl::CommandToMode(1234), VM_NONE);
  BOOL enable = TRUE, check = TRUE;
  Modes().GetModeCommandState(6009, enable, check);
  EXPECT_FALSE(enable);
  // Align needs two objects.
  SelectOnly({"B"});
  CDocEditIf(m_doc.get()).EraseObjects(TRUE);
  ASSERT_EQ(Model().GetObjCount(), 1);
  Model().SelectAllObjs(TRUE);
  Modes().SetMode(VM_SELECT_OBJECT);
  Modes().OnModeCommand(ID_MODE_ALIGN);
  EXPECT_EQ(Modes().GetMode(), VM_ROTATE_EYE);
  // Nothing selected: the area and transform modes give way to 11.
  Model().SelectAllObjs(FALSE);
  Modes().OnModeCommand(ID_MODE_ROTATE);
  EXPECT_EQ(Modes().GetMode(), VM_ROTATE_EYE);
}

TEST_F(CModeTest, ChoosingTheModeAgainSendsNoHintButDropsItsObjects) {
  Modes().SetMode(VM_SELECT_POLYGON);
  Host().Click(Top(0, 0));
  Host().Move(Top(20, 0));
  ASSERT_NE(Modes().GetPolygon(), nullptr);
  Host().Clear();
  Modes().SetMode(VM_SELECT_POLYGON);
  EXPECT_TRUE(Host().m_hints.empty());
  EXPECT_EQ(Modes().GetPolygon(), nullptr);
}

TEST_F(CModeTest, CoordinatesTwiceReturnsToTheModeBefore) {
  Modes().SetMode(VM_SELECT_OBJECT);
  Modes().OnModeCommand(ID_MODE_COORDINATES);
  EXPECT_EQ(Modes().GetMode(), VM_COORDINATES);
  EXPECT_TRUE(Host().m_coordBarOpen);
  Modes().OnModeCommand(ID_MODE_COORDINATES);
  EXPECT_EQ(Modes().GetMode(), VM_SELECT_OBJECT);
  EXPECT_FALSE(Host().m_coordBarOpen);
}

// Specify Cut Surface (or Cut-line) chosen again while the plane is moved
// or rotated starts a new plane; Run or Exit then returns to the mode from
// before the first plane, never to a cut plane's mode without a plane.
TEST_F(CModeTest, ACutPlaneStartedAgainReturnsToTheModeBeforeTheFirst) {
  const std::vector<std::vector<int>> runs = {
      {VM_MOVE_CUT, VM_ROTATE_CUT, VM_MOVE_CUT},
      {VM_MOVE_CUT, VM_ROTATE_CUT, VM_MOVE_CUT, VM_ROTATE_CUT, VM_MOVE_CUT},
      {VM_MOVE_CUT, VM_MOVE_CUT},
      {VM_MOVE_CUT, VM_ROTATE_CUT, VM_MOVE_CUT, VM_MOVE_CUT},
  };
  for (const int start : {VM_SELECT_OBJECT, VM_ZOOM}) {
    for (const std::vector<int>& run : runs) {
      SCOPED_TRACE(::testing::Message() << "from " << start << ", " << run.size() << " steps");
      Modes().SetMode(start);
      for (int mode : run) {
        // The start of a cut plane makes a new plane and panel, then enters
        // mode 18; the panels' Rotate button enters 19.
        if (mode == VM_MOVE_CUT) MakeCutPlane();
        Modes().SetMode(mode);
        ASSERT_EQ(Modes().GetMode(), mode);
      }
      EXPECT_EQ(Modes().GetSavedMode(), start);
      Modes().RestoreSavedMode();
      EXPECT_EQ(Modes().GetMode(), start);
      EXPECT_EQ(Host().m_cutPlane, nullptr);
      EXPECT_FALSE(Host().m_cutPanel);
    }
  }
}

// A band dragged up and to the left out of the top view (its first corner
// lies on no screen) selects in the view the drag began in.
TEST_F(CModeTest, ABandSelectsInTheViewItBeganIn) {
  Modes().SetMode(VM_SELECT_RECT);
  const POINT32 from = Top(17, 18);
  Host().Drag(from, POINT32{-5, -5});
  std::set<int> expected;
  for (int i = 0; i < m_a->m_pVertices->GetSize(); ++i) {
    const TVECTOR p = (*m_a->m_pVertices)[i]->GetPosition();
    if (p.x <= 16 && p.y >= 20) expected.insert(i);
  }
  EXPECT_EQ(expected.size(), 30u);
  EXPECT_EQ(SelectedVertices(m_a), expected);
}

// ---------------------------------------------------------------------------
// Held keys

struct HeldCase {
  int mode;
  UINT key;
  UINT cursor;    // while the key is held, over the perspective view
  int pressMode;  // the effective mode of a press with the key held
};

const HeldCase kHeldCases[] = {
    {VM_ROTATE, K::kKeySpace, IDCUR_ROTATE_EYE, VM_ROTATE_EYE},
    {VM_ROTATE, K::kKeyCtrl, IDCUR_MOVE_EYE, VM_MOVE_EYE},
    {VM_ROTATE, K::kKeyShift, IDCUR_ROTATE, VM_ROTATE},  // a modifier, not the zoom
    {VM_ENLARGE, K::kKeyShift, IDCUR_ZOOM, VM_ZOOM},
    {VM_SELECT_RECT, K::kKeyShift, K::kCursorArrow, VM_SELECT_RECT},
    {VM_SELECT_OBJECT, K::kKeyCtrl, IDCUR_MOVE_EYE, VM_MOVE_EYE},
    {VM_REVERSE, K::kKeySpace, IDCUR_ROTATE_EYE, VM_ROTATE_EYE},
};

TEST_F(CModeTest, HeldKeysStandInForTheEyeModes) {
  for (const HeldCase& c : kHeldCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " key " << c.key);
    Modes().SetMode(c.mode);
    ASSERT_EQ(Modes().GetMode(), c.mode);
    const POINT32 p = Host().Centre(0);
    Host().Move(p);
    Host().KeyDown(c.key);
    Host().KeyDown(c.key);  // an auto-repeat changes nothing
    EXPECT_EQ(Host().m_cursorId, c.cursor);
    Host().Press(p);
    EXPECT_EQ(Modes().GetEffectiveMode(), c.pressMode);
    Host().Release(p);
    Host().KeyUp(c.key);
    EXPECT_EQ(Modes().GetTempMode(), VM_NONE);
    EXPECT_EQ(Modes().GetHeldKey(), HK_NONE);
  }
}

TEST_F(CModeTest, TheEyeModePansTheOrthographicViews) {
  // Hovering: the cursor tells what a drag will do.
  Host().Move(Host().Centre(kTop));
  EXPECT_EQ(Modes().GetTempMode(), VM_MOVE_EYE);
  Host().UpdateCursor();
  EXPECT_EQ(Host().m_cursorId, IDCUR_MOVE_EYE);
  Host().Move(Host().Centre(0));
  EXPECT_EQ(Modes().GetTempMode(), VM_NONE);

  // A drag over the top view pans it (and the front view with it).
  const TVECTOR angles = State(kTop).angles;
  const TVECTOR front = State(2).cameraOffset;
  const POINT32 c = Host().Centre(kTop);
  Host().Drag(c, POINT32{c.x + 30, c.y});
  EXPECT_TRUE(State(kTop).angles.IsIdentical(angles));
  EXPECT_FALSE(State(kTop).translation.IsIdentical(TVECTOR(0, 0, 0)) &&
               State(kTop).cameraOffset.IsIdentical(TVECTOR(0, 0, 0)));
  EXPECT_FALSE(State(2).cameraOffset.IsIdentical(front) && State(2).translation.IsIdentical(TVECTOR(0, 0, 0)));
  // Releasing a held key over it keeps the pan.
  Host().KeyDown(K::kKeySpace);
  Host().KeyUp(K::kKeySpace);
  EXPECT_EQ(Modes().GetTempMode(), VM_MOVE_EYE);
}

// A held key let go: its mode goes as a move would take it again, from the
// screen under the pointer, wherever the last click left the active
// screen; so a press there without a move rotates over the perspective
// view and pans over the top one. In a drag it stays with the screen
// dragged on.
TEST_F(CModeTest, AKeyLetGoTakesItsModeFromTheScreenUnderThePointer) {
  struct Case {
    int clicked, under, mode;
  };
  const Case cases[] = {
      {kTop, 0, VM_ROTATE_EYE}, {0, kTop, VM_MOVE_EYE}, {kTop, kTop, VM_MOVE_EYE}, {0, 0, VM_ROTATE_EYE}};
  for (const UINT key : {K::kKeySpace, K::kKeyCtrl, K::kKeyShift}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "key " << key << ", clicked " << c.clicked << ", key let go over " << c.under);
      Host().Click(Host().Centre(c.clicked));
      ASSERT_EQ(Host().Quad().GetActiveScreen()->GetIndex(), c.clicked);
      Host().Move(Host().Centre(c.under));
      Host().KeyDown(key);
      Host().KeyUp(key);
      EXPECT_EQ(Modes().GetEffectiveMode(), c.mode);
      Host().Press(Host().Centre(c.under));
      EXPECT_EQ(Modes().GetEffectiveMode(), c.mode);
      Host().Release(Host().Centre(c.under));
    }
  }
  // A pan of the top view that Space joins and leaves over the perspective
  // view pans on.
  const POINT32 top = Host().Centre(kTop), perspective = Host().Centre(0);
  Host().Move(top);
  Host().Press(top);
  Host().DragMoves(top, POINT32{top.x + 10, top.y}, 2);
  Host().KeyDown(K::kKeySpace);
  Host().DragMoves(POINT32{top.x + 10, top.y}, perspective, 4);
  Host().KeyUp(K::kKeySpace);
  EXPECT_EQ(Modes().GetEffectiveMode(), VM_MOVE_EYE);
  Host().Release(perspective);
}

TEST_F(CModeTest, AHeldKeyMidDragNeverEditsWithoutTheCellOfThePress) {
  // Shift at the press zooms; once it is let go the drag goes on in the
  // scaling mode, whose press never ran: nothing may be scaled.
  Modes().SetMode(VM_ENLARGE);
  const Picture before = Look();
  const int cells = Cells();
  Host().KeyDown(K::kKeyShift);
  Host().Move(Top(30, 20));
  Host().Press(Top(30, 20));
  Host().DragMoves(Top(30, 20), Top(34, 20), 4);
  Host().KeyUp(K::kKeyShift);
  Host().DragMoves(Top(34, 20), Top(40, 20), 6);
  Host().Release(Top(40, 20));
  EXPECT_TRUE(Geometry() == before.model);
  EXPECT_EQ(Cells(), cells);

  // A press in the area move with Ctrl pans; the area stays where it is.
  for (CVertex* v : *m_a->m_pVertices) v->SetSelected(v->GetPosition().x <= 8);
  Modes().SetMode(VM_MOVE_AREA);
  const Shape area = Geometry();
  Host().KeyDown(K::kKeyCtrl);
  Host().Move(Top(4, 20));
  Host().Press(Top(4, 20));
  Host().KeyUp(K::kKeyCtrl);
  Host().DragMoves(Top(4, 20), Top(14, 20), 5);
  Host().Release(Top(14, 20));
  EXPECT_TRUE(Geometry() == area);
  EXPECT_FALSE(Modes().IsAreaMoveRunning());
  EXPECT_TRUE(Host().m_drawOn);

  // Ctrl in the middle of an object rotation pans the view; the
  // rotation goes on afterwards under the one cell of its press.
  Modes().SetMode(VM_ROTATE);
  const int before4 = Cells();
  Host().Move(Top(30, 20));
  Host().Press(Top(30, 20));
  Host().DragMoves(Top(30, 20), Top(29, 24), 4);
  Host().KeyDown(K::kKeyCtrl);
  Host().DragMoves(Top(29, 24), Top(29, 26), 2);
  EXPECT_EQ(Modes().GetEffectiveMode(), VM_MOVE_EYE);
  Host().KeyUp(K::kKeyCtrl);
  Host().DragMoves(Top(29, 26), Top(20, 30), 4);
  Host().Release(Top(20, 30));
  EXPECT_EQ(Cells(), before4 + 1);
}

// ---------------------------------------------------------------------------
// Drags on a large model

// Counts the progresses begun.
class CCountingProgressSink : public CNullProgressSink {
 public:
  explicit CCountingProgressSink(int& begun) : m_begun(begun) {}
  bool Begin(const std::string&, int, int, int, bool) override {
    ++m_begun;
    return true;
  }

 private:
  int& m_begun;
};

// On a model of 200,000 vertices and facets or more, a drag that moves,
// turns or scales the objects begins no progress (no "Please wait" for a
// mouse move), and the whole drag is one change: one undo cell, which puts
// the objects back as they were.
TEST_F(CModeTest, ADragOnALargeModelShowsNoProgressAndIsOneChange) {
  AddGrid("C", 260, 0.1f, TVECTOR(20, 10, 0));  // 67,600 vertices and 135,200 facets
  SelectOnly({"C"});
  m_doc->UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
  int begun = 0;
  struct Restore {
    ProgressSinkFactory previous;
    ~Restore() { SetProgressSinkFactory(std::move(previous)); }
  } restore{SetProgressSinkFactory([&begun] { return std::make_unique<CCountingProgressSink>(begun); })};
  for (const int mode : {VM_MOVE, VM_ROTATE, VM_ENLARGE, VM_UNISCALE}) {
    SCOPED_TRACE(mode);
    Modes().SetMode(mode);
    ASSERT_EQ(Modes().GetMode(), mode);
    const Shape before = Geometry();
    const int cells = Cells();
    begun = 0;
    Host().Drag(Top(30, 20), Top(44, 30), 20);
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(Cells(), cells + 1);
    EXPECT_FALSE(Geometry() == before);
    Undo().Undo();
    EXPECT_TRUE(Geometry() == before);
  }
}

// ---------------------------------------------------------------------------
// Escape

TEST_F(CModeTest, EscapeStepsBackInAlignAndPatchModesOnly) {
  Model().SelectAllObjs(TRUE);
  for (int mode : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 15, 16, 17, 18, 19}) {
    SCOPED_TRACE(mode);
    if (mode >= VM_MOVE_CUT) MakeCutPlane();
    Modes().SetMode(VM_SELECT_OBJECT);
    Modes().SetMode(mode);
    ASSERT_EQ(Modes().GetMode(), mode);
    Host().KeyDown(K::kKeyEscape);
    Host().KeyUp(K::kKeyEscape);
    EXPECT_EQ(Modes().GetMode(), mode);
  }

  // Align: each Escape takes back one reference point; with none left the
  // mode ends.
  Modes().SetMode(VM_SELECT_OBJECT);
  Modes().SetMode(VM_ALIGN);
  Host().Click(Top(0, 0));
  Host().Click(Top(60, 0, 5));
  ASSERT_EQ(Model().GetAligner()->GetStep(), 0);
  ASSERT_EQ(Model().GetAligner()->GetPoint(), 1);
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(Model().GetAligner()->GetStep(), 1);
  EXPECT_EQ(Host().m_cursorId, UINT{IDCUR_ALIGN_2_1});
  EXPECT_EQ(Host().m_statusTexts.back(), FormatStringId(IDS_ALIGN_NEXT, {"2nd", "1st"}));
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(Modes().GetMode(), VM_ALIGN);
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(Modes().GetMode(), VM_SELECT_OBJECT);
  EXPECT_FALSE(Host().m_statusLocked);

  // Patch range: a corner of the second patch, then the first patch
  // reopened with three corners, then out of the mode.
  m_messages.m_answer = IDYES;
  Modes().SetMode(VM_PATCH_RANGE);
  for (const TVECTOR& p : {TVECTOR(0, 0, 0), TVECTOR(40, 0, 0), TVECTOR(40, 40, 0), TVECTOR(0, 40, 0),
                           TVECTOR(8, 8, 0)})
    Host().Click(Top(p.x, p.y));
  CSetPatch* patch = Modes().GetSetPatch();
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->GetPatchCount(), 1);
  EXPECT_EQ(patch->GetOpenCornerCount(), 1);
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(patch->GetOpenCornerCount(), 0);
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(patch->GetOpenCornerCount(), 3);
  EXPECT_EQ(patch->GetPatchCount(), 0);
  EXPECT_EQ(Host().m_statusTexts.back(), FormatStringId(IDS_PATCH_CORNER, {"4th"}));
  for (int i = 0; i < 3; ++i) Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(Modes().GetMode(), VM_PATCH_RANGE);
  Host().KeyUp(K::kKeyEscape);
  EXPECT_EQ(Modes().GetMode(), VM_SELECT_OBJECT);
  EXPECT_FALSE(Host().m_statusLocked);
}

// ---------------------------------------------------------------------------
// Align: No puts the objects back and asks for the sixth point again.

TEST_F(CModeTest, AlignAnsweredNoRestoresTheObjects) {
  m_messages.m_answer = IDNO;
  Modes().SetMode(VM_ALIGN);
  const Shape before = Geometry();
  const int cells = Cells();
  const TVECTOR points[6] = {{0, 0, 0}, {60, 0, 5}, {40, 0, 0}, {76, 0, 5}, {0, 40, 0}, {60, 16, 5}};
  for (const TVECTOR& p : points) Host().Click(Top(p.x, p.y, p.z));
  EXPECT_TRUE(Geometry() == before);
  EXPECT_EQ(Cells(), cells);
  EXPECT_FALSE(Undo().CanRedo());
  EXPECT_EQ(Modes().GetMode(), VM_ALIGN);
  EXPECT_EQ(Model().GetAligner()->GetStep(), 1);
  EXPECT_EQ(Model().GetAligner()->GetPoint(), 2);
  // The sixth point again, and Yes this time.
  m_messages.m_answer = IDYES;
  Host().Click(Top(60, 16, 5));
  EXPECT_TRUE(Near(World(m_b, TVECTOR(60, 0, 5)), TVECTOR(0, 0, 0)));
  EXPECT_EQ(Cells(), cells + 1);
}

// ---------------------------------------------------------------------------
// Arrow keys

TEST_F(CModeTest, ArrowKeysMoveAndTurnUnderOneCellPerSeries) {
  // Mode 5: a held key and its repeats are one undo step; Shift steps ten
  // pixels.
  Modes().SetMode(VM_MOVE);
  Host().Move(Host().Centre(kTop));
  Host().Press(Host().Centre(kTop));  // the top view becomes the active one
  Host().Release(Host().Centre(kTop));
  const Shape before = Geometry();
  int cells = Cells();
  for (int i = 0; i < 5; ++i) Host().KeyDown(K::kKeyRight);
  Host().KeyUp(K::kKeyRight);
  EXPECT_EQ(Cells(), cells + 1);
  EXPECT_EQ(Host().m_hints.back(), uint32_t{HINT_REDRAW});
  TVECTOR step;
  ASSERT_TRUE(Host().Screen(kTop)->PixelDeltaToWorld({0, 0}, {5, 0}, step));
  EXPECT_TRUE(Near(World(m_a, TVECTOR(0, 0, 0)), step));
  Host().KeyDown(K::kKeyShift);
  Host().KeyDown(K::kKeyUp);
  Host().KeyUp(K::kKeyUp);
  Host().KeyUp(K::kKeyShift);
  EXPECT_EQ(Cells(), cells + 2);
  Undo().Undo();
  Undo().Undo();
  EXPECT_TRUE(Geometry() == before);

  // Mode 4: one degree per press about the selection centre, here about Z.
  Modes().SetMode(VM_ROTATE);
  cells = Cells();
  for (int i = 0; i < 90; ++i) Host().KeyDown(K::kKeyLeft);
  Host().KeyUp(K::kKeyLeft);
  EXPECT_EQ(Cells(), cells + 1);
  EXPECT_TRUE(Near(World(m_a, TVECTOR(30, 20, 0)), TVECTOR(20, 30, 0), 1e-2f));

  // Mode 8: each press is an area move of its own.
  for (CVertex* v : *m_a->m_pVertices) v->SetSelected(v->GetPosition().x <= 8);
  Modes().SetMode(VM_MOVE_AREA);
  cells = Cells();
  const Shape area = Geometry();
  Host().KeyDown(K::kKeyDown);
  Host().KeyDown(K::kKeyDown);
  Host().KeyUp(K::kKeyDown);
  EXPECT_EQ(Cells(), cells + 2);
  EXPECT_EQ(Host().m_hints.back(), uint32_t{HINT_MODEL_CHANGED});
  Undo().Undo();
  Undo().Undo();
  EXPECT_TRUE(Geometry() == area);
}

// ---------------------------------------------------------------------------
// A drag that loses its window

TEST_F(CModeTest, ALostCaptureEndsTheDragWithItsCellComplete) {
  for (CVertex* v : *m_a->m_pVertices) v->SetSelected(v->GetPosition().x <= 8);
  Modes().SetMode(VM_MOVE_AREA);
  const Shape before = Geometry();
  const int cells = Cells();
  Host().Move(Top(4, 20));
  Host().Press(Top(4, 20));
  Host().DragMoves(Top(4, 20), Top(14, 20), 5);
  Host().LoseCapture();
  // The mesh took the move the screen showed, under one cell, drawing on.
  EXPECT_FALSE(Modes().IsLeftButtonHeld());
  EXPECT_FALSE(Modes().IsAreaMoveRunning());
  EXPECT_TRUE(Host().m_drawOn);
  EXPECT_EQ(Cells(), cells + 1);
  TVECTOR delta;
  ASSERT_TRUE(Host().Screen(kTop)->PixelDeltaToWorld(Top(4, 20), Top(14, 20), delta));
  EXPECT_TRUE(Near((*m_a->m_pVertices)[0]->GetPosition(), delta));
  // The button comes up later, outside: nothing more happens.
  Host().Release(POINT32{-40, -40});
  EXPECT_EQ(Cells(), cells + 1);
  Undo().Undo();
  EXPECT_TRUE(Geometry() == before);

  // The release never reaches the window: the next move without the
  // button ends the rotation drag where it was last seen.
  Modes().SetMode(VM_ROTATE);
  Host().Move(Top(30, 20));
  Host().Press(Top(30, 20));
  Host().DragMoves(Top(30, 20), Top(25, 28), 6);
  Host().Release(POINT32{-5, -5});  // outside the window, with the capture: a normal end
  EXPECT_FALSE(Modes().IsLeftButtonHeld());
  EXPECT_EQ(Cells(), cells + 1);  // undone above, then one new cell
  Host().Press(Top(30, 20));
  Host().DragMoves(Top(30, 20), Top(25, 28), 6);
  Host().m_capture = false;
  Modes().OnMouseMove(0, Top(25, 29));  // the button is up, no release came
  EXPECT_FALSE(Modes().IsLeftButtonHeld());
  EXPECT_EQ(Cells(), cells + 2);
}

// ---------------------------------------------------------------------------
// Context menu

TEST_F(CModeTest, ContextMenuCancelsPickingModes) {
  // A right click with an unfinished polygon drops it, clears the vertex
  // selection and returns to the eye mode; no menu shows.
  for (CVertex* v : *m_a->m_pVertices) v->SetSelected(TRUE);
  Modes().SetMode(VM_SELECT_POLYGON);
  Host().KeyDown(K::kKeyShift);  // Shift keeps the selection at the first press
  Host().Click(Top(0, 0));
  Host().Move(Top(20, 0));
  Host().Click(Top(20, 0));
  Host().KeyUp(K::kKeyShift);
  ASSERT_FALSE(SelectedVertices(m_a).empty());
  Modes().OnContextMenu(Top(20, 0));
  EXPECT_EQ(Modes().GetMode(), VM_ROTATE_EYE);
  EXPECT_EQ(Modes().GetPolygon(), nullptr);
  EXPECT_TRUE(SelectedVertices(m_a).empty());
  EXPECT_FALSE(Host().m_menuShown);

  // Outside the picking modes: menu 144, and with Space nine hidden items.
  Modes().OnContextMenu(Host().Centre(0));
  ASSERT_TRUE(Host().m_menuShown);
  const std::vector<EditorRes::MenuItem> plain = Host().m_menu;
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front().kind, EditorRes::MenuKind::Popup);  // Select > ...
  Host().KeyDown(K::kKeySpace);
  Modes().OnContextMenu(Host().Centre(0));
  Host().KeyUp(K::kKeySpace);
  ASSERT_EQ(Host().m_menu.size(), plain.size() + 10);
  EXPECT_EQ(Host().m_menu[plain.size()].kind, EditorRes::MenuKind::Separator);
  const std::vector<std::string> hidden = {"Undo Deform", "Show Vertex Info.", "Show Object Info.",
                                           "Show Edge Lines", "Show Divide Lines", "Make Triangle Mesh",
                                           "Test!", "Import from Point Cloud", "Repolygonize"};
  for (size_t i = 0; i < hidden.size(); ++i) EXPECT_EQ(Host().m_menu[plain.size() + 1 + i].text, hidden[i]);
}

// ---------------------------------------------------------------------------
// Patch picking

TEST_F(CModeTest, PatchCornersThatRepeatOrLineUpAreRefused) {
  Model().SelectAllObjs(TRUE);
  Modes().SetMode(VM_PATCH_RANGE);
  Host().Click(Top(0, 0));
  Host().Click(Top(0, 0));  // the same vertex again: ignored without a word
  EXPECT_EQ(Modes().GetSetPatch()->GetOpenCornerCount(), 1);
  EXPECT_TRUE(m_messages.m_entries.empty());
  Host().Click(Top(20, 0));
  Host().Click(Top(40, 0));  // on the line of the first two
  EXPECT_EQ(Modes().GetSetPatch()->GetOpenCornerCount(), 2);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, LoadString(IDS_PATCH_CORNERS_UNUSABLE));
  Host().Click(Top(20, 20));
  Host().Click(Top(40, 40));  // on the line of the 1st and the 3rd
  EXPECT_EQ(Modes().GetSetPatch()->GetOpenCornerCount(), 3);
  EXPECT_EQ(m_messages.m_entries.size(), 2u);
  EXPECT_EQ(Host().m_statusTexts.back(), FormatStringId(IDS_PATCH_CORNER, {"4th"}));
}

TEST(SetPatchTest, AVertexAtTheSamePlaceAsACornerIsRefused) {
  CGLViewVertex a, b, c, twin;
  a.SetPosition(TVECTOR(0, 0, 0), nullptr);
  b.SetPosition(TVECTOR(10, 0, 0), nullptr);
  c.SetPosition(TVECTOR(10, 10, 0), nullptr);
  twin.SetPosition(TVECTOR(0, 0, 0), nullptr);
  for (CGLViewVertex* v : {&a, &b, &c, &twin}) v->Transform(tagTMATRIX());
  CSetPatch patch;
  EXPECT_EQ(patch.AddCorner(&a), CSetPatch::ADD_OPEN);
  EXPECT_EQ(patch.AddCorner(&twin), CSetPatch::ADD_REFUSED);
  EXPECT_EQ(patch.AddCorner(&b), CSetPatch::ADD_OPEN);
  EXPECT_EQ(patch.AddCorner(&c), CSetPatch::ADD_OPEN);
  // Display buffers rebuilt: the corners are remembered by position.
  patch.ForgetVertices();
  EXPECT_FALSE(patch.Contains(&a));
  EXPECT_EQ(patch.AddCorner(&twin), CSetPatch::ADD_REFUSED);
}

// ---------------------------------------------------------------------------
// The screens of the patch mode

TEST_F(CModeTest, PatchModeShowsTheTopViewShadedAndPutsBackEveryScreen) {
  Host().Screen(kTop)->SetRenderMode(GLVS_HIDDENLINE);
  Host().Screen(2)->SetRenderMode(GLVS_POINTS);
  Modes().SetMode(VM_PATCH_RANGE);
  EXPECT_EQ(Host().Quad().GetLayout(), kTop);
  EXPECT_EQ(Host().Screen(kTop)->GetRenderMode(), GLVS_SHADED);
  Modes().SetMode(VM_SELECT_OBJECT);
  EXPECT_EQ(Host().Quad().GetLayout(), GLVL_QUAD);
  EXPECT_EQ(Host().Screen(kTop)->GetRenderMode(), GLVS_HIDDENLINE);
  EXPECT_EQ(Host().Screen(2)->GetRenderMode(), GLVS_POINTS);
}

}  // namespace

// The cross goes back to its anchor when the pointer leaves the view, and
// follows it again when it comes back at the very point where it left.
TEST_F(CModeTest, TheCrossFollowsAPointerThatComesBackWhereItLeft) {
  const POINT32 p = Top(20, 10);
  Host().Move(p);
  const TVECTOR there = *Host().m_cursor.GetPosition();
  Host().m_pointer = POINT32{-1, -1};
  Modes().OnMouseLeave();
  const TVECTOR anchor = *Host().m_cursor.GetPosition();
  ASSERT_GT((there - anchor).Length(), 1.0);
  const int draws = Host().m_cursorDraws;
  Host().Move(p);
  EXPECT_LT((*Host().m_cursor.GetPosition() - there).Length(), 1e-6);
  EXPECT_GT(Host().m_cursorDraws, draws);
}
