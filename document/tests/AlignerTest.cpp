#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EditFixtures.h"
#include "document/Aligner.h"
#include "document/EditOperations.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewVertex.h"
#include "glview/tests/FakeEngines.h"
#include "mesh/tests/MeshGen.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

// Pick records of one step: the object (0 the first, 1 the second, -1
// nothing picked), the vertex, and what the aligner answers.
struct Pick {
  int object;
  int vertex;
  BOOL accepted;
  int step, point;
};

// A rigid motion: a rotation about a random axis and a translation.
tagTMATRIX RandomMotion(std::mt19937& rng, float reach) {
  std::uniform_real_distribution<float> unit(-1, 1);
  TVECTOR axis;
  do axis = {unit(rng), unit(rng), unit(rng)};
  while (axis.Length() < 0.2f);
  tagTMATRIX m;
  m.SetRotate(axis.Normalized(), unit(rng) * 3.14159f);
  m.m[12] = unit(rng) * reach;
  m.m[13] = unit(rng) * reach;
  m.m[14] = unit(rng) * reach;
  return m;
}

class CMarkEngine : public FakeEngine2D {
 public:
  using FakeEngine2D::FakeEngine2D;
  void DrawPoint(int x, int y, COLORREF color, int size) override {
    calls.push_back("point " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(color) + " " +
                    std::to_string(size));
  }
};

}  // namespace

class AlignerTest : public CEditTest {
 protected:
  void TearDown() override {
    Model().Reset();  // the buffers go with the controller
    CEditTest::TearDown();
  }
  // Two objects with display buffers: a sphere and a moved copy of it.
  void MakePair() {
    m_a = AddMesh("A", MakeUVSphere(8, 12, 50));
    m_b = AddMesh("B", MakeUVSphere(8, 12, 50));
    m_b->m_matrix.m[12] = 200;
    ASSERT_TRUE(Model().CreateVertexBuffers(&m_ctrl));
  }
  const IGLViewVertexBuffer* Buffer(int object) {
    return object < 0 ? nullptr : (object == 0 ? m_a : m_b)->GetRenderBuffer();
  }
  CObjAligner& Aligner() { return *Model().GetAligner(); }
  void Run(const std::vector<Pick>& picks) {
    int i = 0;
    for (const Pick& p : picks) {
      SCOPED_TRACE("pick " + std::to_string(i++));
      int step = 9, point = 9;
      EXPECT_EQ(Aligner().AddPoint(Buffer(p.object), p.vertex, step, point), p.accepted);
      EXPECT_EQ(step, p.step);
      EXPECT_EQ(point, p.point);
      EXPECT_EQ(Aligner().GetStep(), p.step);
      EXPECT_EQ(Aligner().GetPoint(), p.point);
    }
  }
  static TVECTORD World(const C3DObject* obj, int index) {
    const TVECTOR p = (*obj->m_pVertices)[index]->GetPosition();
    const float* m = obj->m_matrix.m;
    return {double(p.x) * m[0] + double(p.y) * m[4] + double(p.z) * m[8] + m[12],
            double(p.x) * m[1] + double(p.y) * m[5] + double(p.z) * m[9] + m[13],
            double(p.x) * m[2] + double(p.y) * m[6] + double(p.z) * m[10] + m[14]};
  }

  CGLViewVertexBufferCtrl m_ctrl;
  C3DObject* m_a = nullptr;
  C3DObject* m_b = nullptr;
};

TEST_F(AlignerTest, PicksAlternateBetweenTheObjectsAndWrongOnesAreRefused) {
  MakePair();
  Run({
      {-1, 0, FALSE, 0, 0},   // nothing picked
      {0, -1, FALSE, 0, 0},   // no vertex
      {0, 10, TRUE, 1, 0},    // first object, point 1
      {0, 11, FALSE, 1, 0},   // the second object's point is due
      {1, 10, TRUE, 0, 1},    // second object, point 1
      {1, 20, FALSE, 0, 1},   // the first object's point is due
      {0, 30, TRUE, 1, 1},
      {1, 30, TRUE, 0, 2},
      {0, 50, TRUE, 1, 2},
      {1, 50, TRUE, -1, -1},  // all six set
      {0, 60, FALSE, -1, -1},
  });
  EXPECT_TRUE(m_messages.m_entries.empty());
  // The second object must be another object.
  Aligner().Reset();
  Run({{0, 10, TRUE, 1, 0}, {0, 11, FALSE, 1, 0}});
}

TEST_F(AlignerTest, RepeatedOrCollinearPointsAreRefusedWithAMessage) {
  // A flat grid: vertices 0, 1, 2 lie on one row.
  GenMesh grid;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) grid.AddVertex(float(x), float(y), 0);
  grid.AddVertex(0, 0, 0);  // 9: on vertex 0
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) grid.AddFacet(y * 3 + x, y * 3 + x + 1, y * 3 + x + 4, y * 3 + x + 3);
  m_a = AddMesh("A", grid);
  m_b = AddMesh("B", grid);
  ASSERT_TRUE(Model().CreateVertexBuffers(&m_ctrl));
  Run({
      {0, 0, TRUE, 1, 0},
      {1, 0, TRUE, 0, 1},
      {0, 0, FALSE, 0, 1},  // the same vertex again
      {0, 9, FALSE, 0, 1},  // another vertex on the same spot
      {0, 1, TRUE, 1, 1},
      {1, 1, TRUE, 0, 2},
      {0, 2, FALSE, 0, 2},  // on the line of the first two
      {0, 4, TRUE, 1, 2},
      {1, 2, FALSE, 1, 2},
      {1, 5, TRUE, -1, -1},
  });
  ASSERT_EQ(m_messages.m_entries.size(), 4u);
  EXPECT_EQ(m_messages.m_entries[0].text, LoadString(IDS_ALIGN_POINTS_UNUSABLE));
}

TEST_F(AlignerTest, SteppingBackUndoesThePicksInTurn) {
  MakePair();
  const std::vector<Pick> all = {{0, 10, TRUE, 1, 0}, {1, 10, TRUE, 0, 1}, {0, 30, TRUE, 1, 1},
                                 {1, 30, TRUE, 0, 2}, {0, 50, TRUE, 1, 2}, {1, 50, TRUE, -1, -1}};
  Run(all);
  // (step, point) after each step back, and the index it cleared.
  struct Back {
    int step, point;
    bool first;
    int slot;
  };
  const Back backs[] = {{1, 2, false, 2}, {0, 2, true, 2}, {1, 1, false, 1}, {0, 1, true, 1}, {1, 0, false, 0}};
  for (const Back& b : backs) {
    ASSERT_TRUE(Model().StepBackAlignPoint());
    EXPECT_EQ(Aligner().GetStep(), b.step);
    EXPECT_EQ(Aligner().GetPoint(), b.point);
    EXPECT_EQ(b.first ? Aligner().GetFirstIndex(b.slot) : Aligner().GetSecondIndex(b.slot), -1);
  }
  EXPECT_EQ(Aligner().GetFirst(), m_a->GetRenderBuffer());
  // Back past the first pick: the first object is forgotten too.
  ASSERT_TRUE(Model().StepBackAlignPoint());
  EXPECT_EQ(Aligner().GetFirst(), nullptr);
  EXPECT_EQ(Aligner().GetStep(), 0);
  EXPECT_FALSE(Model().StepBackAlignPoint());
  // After a step back the last point can be picked again.
  Run(all);
  ASSERT_TRUE(Model().StepBackAlignPoint());
  Run({{1, 51, TRUE, -1, -1}});
}

TEST_F(AlignerTest, PicksComeFromTheDisplayVertexAndSurviveAStaleIndex) {
  MakePair();
  int step = 0, point = 0;
  CGLViewVertex* picked = (*m_a->m_pVertices)[7]->renderVertex;
  (*m_a->m_pVertices)[7]->index = 3;  // stale after an edit
  ASSERT_TRUE(Model().AddAlignPoint(m_a->GetRenderBuffer(), picked, step, point));
  EXPECT_EQ(Aligner().GetFirstIndex(0), 7);
  EXPECT_FALSE(Model().AddAlignPoint(m_b->GetRenderBuffer(), nullptr, step, point));
  EXPECT_EQ(step, 1);
}

// A random rigid motion of a copy, congruent picks on both: after the fit
// the picked points coincide and the placement equals the motion.
TEST_F(AlignerTest, TheFitUndoesARandomRigidMotion) {
  std::mt19937 rng(17);
  const GenMesh sphere = MakeUVSphere(10, 16, 50);
  const double size = 100 * std::sqrt(3.0);
  double worstPoint = 0, worstMatrix = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Model().Reset();
    // B keeps a placement of its own; A is B's mesh placed by it and then
    // moved by the motion, baked into A's vertices.
    const tagTMATRIX placement = RandomMotion(rng, 100), motion = RandomMotion(rng, 150);
    tagTMATRIX expected = placement;
    expected.Multiply(motion);
    m_b = AddMesh("B", sphere);
    m_b->m_matrix = placement;
    m_a = AddMesh("A", sphere);
    for (CVertex* v : *m_a->m_pVertices) v->SetPosition(expected.Transform(v->GetPosition()));
    ASSERT_TRUE(Model().CreateVertexBuffers(&m_ctrl));
    // Three picks well apart.
    std::uniform_int_distribution<int> any(0, m_a->m_pVertices->GetSize() - 1);
    int idx[3];
    for (bool good = false; !good;) {
      for (int& i : idx) i = any(rng);
      const TVECTORD p0 = World(m_b, idx[0]), u = World(m_b, idx[1]) - p0, w = World(m_b, idx[2]) - p0;
      good = u.Length() > 30 && w.Length() > 30 && u.Cross(w).Length() > 0.3 * u.Length() * w.Length();
    }
    int step = 0, point = 0;
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(Aligner().AddPoint(m_a->GetRenderBuffer(), idx[k], step, point));
      ASSERT_TRUE(Aligner().AddPoint(m_b->GetRenderBuffer(), idx[k], step, point));
    }
    ASSERT_TRUE(Model().ExecuteAlign());
    for (int k = 0; k < 3; ++k) worstPoint = std::max(worstPoint, (World(m_b, idx[k]) - World(m_a, idx[k])).Length());
    // B's whole placement now matches A: the motion was undone.
    for (int i = 0; i < 16; ++i) {
      const double scale = i >= 12 ? size : 1;
      worstMatrix = std::max(worstMatrix, std::fabs(m_b->m_matrix.m[i] - expected.m[i]) / scale);
    }
    EXPECT_EQ(m_b->GetRenderBuffer()->GetMatrixPtr()->m[12], m_b->m_matrix.m[12]);
  }
  EXPECT_LE(worstPoint, 1e-6 * size);
  EXPECT_LE(worstMatrix, 1e-6);
}

TEST_F(AlignerTest, CoincidingOrOppositePicksNeedNoOrAHalfTurn) {
  MakePair();
  m_b->m_matrix.m[12] = 0;  // on top of A
  int step = 0, point = 0;
  auto pickAll = [&](int a0, int b0) {
    Aligner().Reset();
    const int a[3] = {a0, 20, 40}, b[3] = {b0, 20, 40};
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(Aligner().AddPoint(m_a->GetRenderBuffer(), a[k], step, point));
      ASSERT_TRUE(Aligner().AddPoint(m_b->GetRenderBuffer(), b[k], step, point));
    }
  };
  pickAll(10, 10);
  ASSERT_TRUE(Model().ExecuteAlign());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m_b->m_matrix.m[i], tagTMATRIX().m[i], 1e-5);

  // B turned half round about z: its direction runs against A's.
  tagTMATRIX half;
  half.SetRotateZ(3.14159265f);
  m_b->m_matrix = half;
  pickAll(10, 10);
  ASSERT_TRUE(Model().ExecuteAlign());
  for (int k : {10, 20, 40}) EXPECT_LE((World(m_b, k) - World(m_a, k)).Length(), 1e-4);
}

TEST_F(AlignerTest, ChangesOfTheObjectsResetTheAligner) {
  MakePair();
  for (uint32_t hint : std::initializer_list<uint32_t>{HINT_REDRAW, HINT_OBJLIST, HINT_OVERLAY, HINT_MODEL_CHANGED, HINT_OBJ_ADDED | HINT_DRAFT,
                        HINT_OBJ_REMOVED, HINT_OBJ_CHANGED}) {
    SCOPED_TRACE(hint);
    Aligner().Reset();
    int step = 0, point = 0;
    ASSERT_TRUE(Aligner().AddPoint(m_a->GetRenderBuffer(), 1, step, point));
    m_doc->UpdateAllViews(nullptr, hint);
    const bool objectsChanged = HintCode(hint) == 1 || HintCode(hint) >= 7;
    EXPECT_EQ(Aligner().GetFirst() == nullptr, objectsChanged);
  }
  // Deleting the first object through an edit forgets it.
  int step = 0, point = 0;
  ASSERT_TRUE(Aligner().AddPoint(m_a->GetRenderBuffer(), 1, step, point));
  SelectOnly({"A"});
  CDocEditIf(m_doc.get()).EraseObjects(TRUE);
  EXPECT_EQ(Aligner().GetFirst(), nullptr);
}

TEST_F(AlignerTest, AligningIsOneUndoableMatrixCell) {
  MakePair();
  SelectOnly({"A", "B"});
  const tagTMATRIX before = m_b->m_matrix;
  EXPECT_FALSE(CDocModelMatIf(m_doc.get(), FALSE).AlignObjects());  // no points yet
  EXPECT_EQ(Undo().GetCount(), 0);
  int step = 0, point = 0;
  for (int k : {10, 30, 50}) {
    Aligner().AddPoint(m_a->GetRenderBuffer(), k, step, point);
    Aligner().AddPoint(m_b->GetRenderBuffer(), k, step, point);
  }
  CObjAligner saved(&Model());
  Model().SaveAlignState(saved);
  m_view.Clear();
  EXPECT_TRUE(CDocModelMatIf(m_doc.get(), FALSE).AlignObjects());
  EXPECT_EQ(m_view.m_events, (std::vector<std::string>{"busy", "modified", "idle", "hint 4"}));
  EXPECT_NEAR(m_b->m_matrix.m[12], 0, 1e-3);
  ASSERT_EQ(Undo().GetCount(), 1);
  EXPECT_EQ(Undo().GetTopCell()->ReplaceMat().m_data, (std::vector<int>{0, 1}));
  // The user says No: the fit goes, the picks come back but the last.
  Model().ResetAlign();
  Undo().Undo();
  Undo().DiscardRedo();
  Model().RestoreAlignState(saved);
  ASSERT_TRUE(Model().StepBackAlignPoint());
  EXPECT_EQ(m_b->m_matrix, before);
  EXPECT_EQ(Aligner().GetStep(), 1);
  EXPECT_EQ(Aligner().GetPoint(), 2);
  EXPECT_EQ(Aligner().GetFirstIndex(2), 50);
}

TEST_F(AlignerTest, MarksAreDrawnAtThePickedVertices) {
  MakePair();
  int step = 0, point = 0;
  const int picks[3] = {10, 30, 50};
  for (int k = 0; k < 3; ++k) {
    (*m_a->m_pVertices)[picks[k]]->renderVertex->GetPixel(0)->x = k;
    (*m_b->m_pVertices)[picks[k]]->renderVertex->GetPixel(0)->x = 10 + k;
    Aligner().AddPoint(m_a->GetRenderBuffer(), picks[k], step, point);
    if (k < 2) Aligner().AddPoint(m_b->GetRenderBuffer(), picks[k], step, point);
  }
  FakeEngine engine;
  CMarkEngine marks(&engine);
  Model().DrawOverlays(&marks, FALSE, FALSE, FALSE, nullptr, 0, C3DSoftTransform());
  // Green, yellow, red for the pairs; a line only where both points are set.
  const std::vector<std::string> expected = {
      "point 0 0 65280 20",  "point 1 0 65535 20",  "point 2 0 255 20", "point 10 0 65280 20",
      "point 11 0 65535 20", "pen 1 65280",         "line 0 0 10 0",    "delete pen",
      "pen 1 65535",         "line 1 0 11 0",       "delete pen",       "pen 1 255",
      "delete pen"};
  EXPECT_EQ(marks.calls, expected);
}
