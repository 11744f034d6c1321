#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ModelFixtures.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"

using Names = std::vector<std::string>;

class ObjManagerTest : public CModelTest {
 protected:
  void AddABC() {
    AddTriangle("A");
    AddTriangle("B", 2);
    AddTriangle("C", 4);
  }
};

// The current index can be set to the last object: no buffer owner makes it
// -1, and validating then picks the last one.
static void MakeLastCurrent(C3DObjManager& model) {
  model.SetCurrentObjByBuffer(nullptr);
  EXPECT_EQ(model.GetCurrentIndex(), -1);
  model.ValidateCurrent();
}

TEST_F(ObjManagerTest, CurrentObjectFollowsAddRemoveAndValidate) {
  EXPECT_EQ(Model().ValidateCurrent(), -1);
  EXPECT_EQ(Model().GetCurrentObj(), nullptr);
  AddABC();
  EXPECT_EQ(Model().GetCurrentIndex(), 0);
  EXPECT_EQ(Model().AddObj(C3DObject::Create(m_prefs)), 0);
  EXPECT_EQ(Model().GetObjAt(4), nullptr);
  EXPECT_EQ(Model().GetObjIterator(4), Model().GetObjEnd());
  EXPECT_EQ(*Model().GetObjIterator(1), Model().GetObjAt(1));
  EXPECT_EQ(Model().GetObjIndex(Find("C")), 2);

  auto removeAt = [&](int index) {
    C3DObject* obj = Model().GetObjAt(index);
    Model().RemoveObjAt(index);
    C3DObject::Delete(obj);
  };
  // The current first object passes the role to the last one.
  removeAt(0);
  EXPECT_EQ(Model().GetCurrentIndex(), 2);
  // A current object further on passes it to the one before it.
  removeAt(2);
  EXPECT_EQ(Model().GetCurrentIndex(), 1);
  // Removing another object leaves the index alone.
  AddTriangle("D", 6);
  removeAt(0);
  EXPECT_EQ(Model().GetCurrentIndex(), 1);
  removeAt(1);
  removeAt(0);
  EXPECT_EQ(Model().GetCurrentIndex(), -1);
  EXPECT_EQ(Model().ValidateCurrent(), -1);
}

TEST_F(ObjManagerTest, DeleteObjsBySelectedFlag) {
  AddABC();
  SelectOnly({"B"});
  EXPECT_EQ(Model().DeleteObjs(FALSE), 0);
  EXPECT_EQ(ObjNames(), (Names{"B"}));
  EXPECT_EQ(Model().DeleteObjs(TRUE), -1);
  EXPECT_EQ(Model().GetObjCount(), 0);
}

TEST_F(ObjManagerTest, SelectionNavigationAndInversion) {
  AddABC();
  SelectOnly({});
  EXPECT_EQ(Model().SelectPrevObj(Find("A")), Find("C"));
  EXPECT_EQ(Model().SelectNextObj(Find("C")), Find("A"));
  EXPECT_TRUE(Find("A")->IsSelected());
  EXPECT_EQ(Model().SelectPrevObj(nullptr), nullptr);

  // No area anywhere: the object selection is inverted.
  SelectOnly({"A"});
  Model().InvertSelection();
  EXPECT_FALSE(Find("A")->IsSelected());
  EXPECT_TRUE(Find("B")->IsSelected() && Find("C")->IsSelected());

  // An area on an unselected object: only areas are inverted.
  SelectOnly({"A"});
  Find("B")->m_pVertices->GetAt(0)->SetSelected(TRUE);
  EXPECT_TRUE(Model().IsAnyAreaSelected());
  Model().InvertSelection();
  EXPECT_TRUE(Find("A")->IsSelected());
  EXPECT_FALSE(Find("B")->IsSelected());
  EXPECT_FALSE(Find("B")->m_pVertices->GetAt(0)->IsSelected());
  EXPECT_TRUE(Find("B")->m_pVertices->GetAt(1)->IsSelected());
  EXPECT_FALSE(Find("C")->HasSelectedArea());
}

TEST_F(ObjManagerTest, CountsAndCollections) {
  C3DObject* sq = AddSquare("S");
  C3DObject* tri = AddTriangle("T", 3);
  AddPointCloud("P", 5);
  SelectOnly({"S", "T"});
  // Two corners of the square's diagonal: no facet is wholly selected.
  sq->m_pVertices->GetAt(0)->SetSelected(TRUE);
  sq->m_pVertices->GetAt(2)->SetSelected(TRUE);
  EXPECT_EQ(Model().GetVertexCount(FALSE), 4 + 3 + 5);
  EXPECT_EQ(Model().GetVertexCount(TRUE), 2 + 3);
  EXPECT_EQ(Model().GetFacetCount(FALSE), 3);
  EXPECT_EQ(Model().GetFacetCount(TRUE), 0 + 1);
  std::vector<CVertex*> vertices;
  EXPECT_EQ(Model().CollectVertices(vertices, TRUE), 5);
  EXPECT_EQ(vertices[0], sq->m_pVertices->GetAt(0));
  EXPECT_EQ(vertices[2], tri->m_pVertices->GetAt(0));
  std::vector<CFacet*> facets;
  EXPECT_EQ(Model().CollectFacets(facets, TRUE), 1);
  EXPECT_EQ(Model().CollectFacets(facets, FALSE), 3);
}

TEST_F(ObjManagerTest, RotationsAndScaleAboutACentre) {
  C3DObject* a = AddTriangle("A");
  auto place = [&](const TVECTOR& p) { return a->LocalToWorld(p); };
  auto near = [](const TVECTOR& p, const TVECTOR& q) {
    return std::fabs(p.x - q.x) < 1e-6 && std::fabs(p.y - q.y) < 1e-6 && std::fabs(p.z - q.z) < 1e-6;
  };
  Model().RotateZ(90, {0, 0, 0});
  EXPECT_TRUE(near(place({1, 0, 0}), {0, 1, 0}));
  a->ResetMatrices();
  Model().RotateX(90, {0, 0, 0});
  EXPECT_TRUE(near(place({0, 1, 0}), {0, 0, 1}));
  a->ResetMatrices();
  Model().RotateY(90, {0, 0, 0});
  EXPECT_TRUE(near(place({0, 0, 1}), {1, 0, 0}));
  a->ResetMatrices();
  // About (1, 1, 0): that point stays.
  Model().RotateZ(90, {1, 1, 0});
  EXPECT_TRUE(near(place({1, 1, 0}), {1, 1, 0}));
  EXPECT_TRUE(near(place({2, 1, 0}), {1, 2, 0}));
  a->ResetMatrices();
  const float s[3] = {2, 3, 4};
  Model().Scale(s, {1, 1, 1});
  EXPECT_TRUE(near(place({2, 2, 2}), {3, 4, 5}));
  // Unselected objects do not move.
  a->SetSelected(FALSE);
  Model().Translate({1, 0, 0});
  EXPECT_TRUE(near(place({2, 2, 2}), {3, 4, 5}));
}

TEST_F(ObjManagerTest, LocalThenGlobalRestoresEveryMatrixAndSingularFramesAreRefused) {
  C3DObject* a = AddTriangle("A");
  C3DObject* b = AddTriangle("B", 2);
  Model().RotateZ(30, {1, 0, 0});
  SelectOnly({"B"});
  Model().Translate({0, 5, 0});
  tagTMATRIX aBefore = a->m_matrix, bBefore = b->m_matrix;
  ASSERT_TRUE(Model().SetLocalCoordinates(a));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a->m_matrix.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f);
  Model().SetGlobalCoordinates();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(a->m_matrix.m[i], aBefore.m[i], 1e-5f);
    EXPECT_NEAR(b->m_matrix.m[i], bBefore.m[i], 1e-5f);
  }

  // An axis scaled to 0: Local is refused and nothing changes.
  SelectOnly({"A"});
  const float flat[3] = {1, 1, 0};
  Model().Scale(flat, {0, 0, 0});
  tagTMATRIX aFlat = a->m_matrix, bNow = b->m_matrix;
  EXPECT_FALSE(Model().SetLocalCoordinates(a));
  EXPECT_EQ(a->m_matrix, aFlat);
  EXPECT_EQ(b->m_matrix, bNow);
}

TEST_F(ObjManagerTest, SelectionBoxCentreAndSize) {
  C3DObject* a = AddSquare("A");  // (0..1, 0..1, 0)
  C3DObject* b = AddSquare("B", 3);
  SelectOnly({"A", "B"});
  TVECTOR centre, size;
  ASSERT_TRUE(Model().GetSelectionCenter(a, centre));
  ASSERT_TRUE(Model().GetSelectionSize(a, size));
  EXPECT_FLOAT_EQ(centre.x, 2.0f);
  EXPECT_FLOAT_EQ(centre.y, 0.5f);
  EXPECT_FLOAT_EQ(size.x, 4.0f);
  EXPECT_FLOAT_EQ(size.y, 1.0f);
  EXPECT_FLOAT_EQ(size.z, 0.0f);

  // In the frame of a scaled object the sizes are world lengths along its
  // axes.
  SelectOnly({"A"});
  const float twice[3] = {2, 2, 2};
  Model().Scale(twice, {0, 0, 0});
  SelectOnly({"A", "B"});
  ASSERT_TRUE(Model().GetSelectionSize(a, size) && Model().GetSelectionCenter(a, centre));
  Model().GetSelectionSize(a, size);
  EXPECT_FLOAT_EQ(size.x, 4.0f);
  EXPECT_FLOAT_EQ(size.y, 2.0f);

  // A singular frame: the box is taken in world coordinates.
  SelectOnly({"A"});
  const float flat[3] = {1, 1, 0};
  Model().Scale(flat, {0, 0, 0});
  SelectOnly({"B"});
  ASSERT_TRUE(Model().GetSelectionCenter(a, centre));
  Model().GetSelectionSize(a, size);
  EXPECT_FLOAT_EQ(centre.x, 3.5f);
  EXPECT_FLOAT_EQ(size.x, 1.0f);
  EXPECT_FALSE(std::isnan(centre.y));
  (void)b;

  Model().Reset();
  EXPECT_FALSE(Model().GetSelectionCenter(nullptr, centre));
}

TEST_F(ObjManagerTest, ShapeInfoNeedsCurrentAndSelectedObjects) {
  struct Sink : IShapeInfoSink {
    void SetShapeInfo(const TVECTOR*, const TVECTOR* centre, const TVECTOR* size) override {
      calls.push_back(centre != nullptr && size != nullptr);
    }
    std::vector<bool> calls;
  } sink;
  TVECTOR cursor{1, 2, 3};
  Model().UpdateShapeInfo(&cursor, &sink);
  AddSquare("A");
  Model().UpdateShapeInfo(&cursor, &sink);
  SelectOnly({});
  Model().UpdateShapeInfo(&cursor, &sink);
  EXPECT_EQ(sink.calls, (std::vector<bool>{false, true, false}));
}

TEST_F(ObjManagerTest, ColoursReportChangesOfSelectedObjectsOnly) {
  AddTriangle("A");
  AddTriangle("B", 2);
  SelectOnly({"A"});
  EXPECT_TRUE(Model().SetFaceColor(0x123456));
  EXPECT_FALSE(Model().SetFaceColor(0x123456));
  EXPECT_EQ(Find("A")->GetFaceColor(), 0x123456u);
  EXPECT_NE(Find("B")->GetFaceColor(), 0x123456u);
  SelectOnly({});
  EXPECT_FALSE(Model().SetForeColor(0x654321));
}

TEST_F(ObjManagerTest, LevellingAndMovingTouchSelectedVerticesOfSelectedObjects) {
  C3DObject* a = AddSquare("A");
  C3DObject* b = AddSquare("B", 3);
  a->m_pVertices->GetAt(2)->SetSelected(TRUE);
  b->m_pVertices->GetAt(2)->SetSelected(TRUE);
  SelectOnly({"A"});
  a->m_pVertices->GetAt(2)->SetSelected(TRUE);  // deselecting cleared it
  Model().SetLeveledZ(7);
  EXPECT_EQ(a->m_pVertices->GetAt(2)->z, 7.0f);
  EXPECT_EQ(a->m_pVertices->GetAt(1)->z, 0.0f);
  EXPECT_EQ(b->m_pVertices->GetAt(2)->z, 0.0f);
  Model().MoveSelectedArea({1, 0, 0});
  EXPECT_EQ(a->m_pVertices->GetAt(2)->x, 2.0f);
}

// ---------------------------------------------------------------------------
// Erase

TEST_F(ObjManagerTest, EraseLeavesObjectsWithoutSelectedAreaAlone) {
  C3DObject* mesh = AddSquare("M");
  C3DObject* cloud = AddPointCloud("P", 5);
  C3DObject* picked = AddPointCloud("Q", 4);
  mesh->m_pVertices->GetAt(1)->SetSelected(TRUE);
  picked->m_pVertices->GetAt(0)->SetSelected(TRUE);
  BOOL erased = FALSE;
  Model().EraseSelectedArea(&erased);
  EXPECT_TRUE(erased);
  EXPECT_EQ(ObjNames(), (Names{"M", "P", "Q"}));
  // The triangle at the selected corner goes with that corner; the other
  // triangle keeps its three vertices.
  EXPECT_EQ(mesh->m_pFacets->GetSize(), 1);
  EXPECT_EQ(mesh->m_pVertices->GetSize(), 3);
  // Loose points go only when selected.
  EXPECT_EQ(cloud->m_pVertices->GetSize(), 5);
  EXPECT_EQ(picked->m_pVertices->GetSize(), 3);

  // Nothing selected as an area: nothing is erased.
  Model().EraseSelectedArea(&erased);
  EXPECT_FALSE(erased);
  EXPECT_EQ(cloud->m_pVertices->GetSize(), 5);
}

TEST_F(ObjManagerTest, EraseDeletesObjectsItEmptiesAndMovesTheCurrentOne) {
  struct Case {
    Names names;
    bool lastCurrent;
    std::string expectedCurrent;
  };
  // T loses its only triangle through one selected corner, and with it
  // every vertex.
  const Case cases[] = {
      {{"T", "A", "C"}, false, "C"},  // the current first object: the last one
      {{"A", "T", "C"}, true, "C"},
      {{"A", "T"}, true, "A"},
  };
  for (const Case& c : cases) {
    Model().Reset();
    float dx = 0;
    for (const std::string& n : c.names) AddTriangle(n, dx += 2);
    if (c.lastCurrent) MakeLastCurrent(Model());
    Find("T")->m_pVertices->GetAt(0)->SetSelected(TRUE);
    BOOL erased = FALSE;
    Model().EraseSelectedArea(&erased);
    EXPECT_TRUE(erased);
    EXPECT_EQ(Find("T"), nullptr);
    ASSERT_NE(Model().GetCurrentObj(), nullptr);
    EXPECT_EQ(Model().GetCurrentObj()->m_name.name, c.expectedCurrent);
  }
}

// ---------------------------------------------------------------------------
// Display buffers

TEST_F(ObjManagerTest, BuffersFollowTheObjects) {
  CGLViewVertexBufferCtrl ctrl;
  C3DObject* a = AddTriangle("A");
  C3DObject* p = AddPointCloud("P", 3);
  C3DObject* e = NewObject("E");  // nothing to show: no buffer
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  EXPECT_EQ(ctrl.GetCount(), 2);
  EXPECT_EQ(e->GetRenderBuffer(), nullptr);

  int index = -1;
  EXPECT_EQ(Model().GetObjByBuffer(p->GetRenderBuffer(), &index), p);
  EXPECT_EQ(index, 1);
  Model().SetCurrentObjByBuffer(p->GetRenderBuffer());
  EXPECT_EQ(Model().GetCurrentObj(), p);
  Model().SelectObjByBuffer(p->GetRenderBuffer(), FALSE);
  EXPECT_FALSE(p->IsSelected());
  EXPECT_FALSE(p->GetRenderBuffer()->IsSelected());

  // An object goes: its buffer is an orphan.
  Model().RemoveObjAt(0);
  C3DObject::Delete(a);
  IGLViewVertexBuffer* kept = p->GetRenderBuffer();
  m_view.Clear();
  m_doc->RemoveOrphanVertexBuffers(&ctrl);
  ASSERT_EQ(ctrl.GetCount(), 1);
  EXPECT_EQ(*ctrl.Begin(), kept);
  EXPECT_EQ(m_view.m_events, (std::vector<std::string>{"draw off", "busy", "idle", "draw on"}));

  // A new object gets one; the others keep theirs.
  C3DObject* b = AddSquare("B", 3);
  m_doc->CreateMissingVertexBuffers(&ctrl);
  EXPECT_EQ(ctrl.GetCount(), 2);
  EXPECT_NE(b->GetRenderBuffer(), nullptr);
  EXPECT_EQ(p->GetRenderBuffer(), kept);

  // A changed object gets a new buffer for its new mesh.
  BOOL erased = FALSE;
  SelectOnly({"B"});
  b->m_pVertices->GetAt(1)->SetSelected(TRUE);  // one of the two triangles goes
  Model().EraseSelectedArea(&erased);
  ASSERT_EQ(Model().GetObjIndex(b), 2);
  m_doc->RecreateVertexBuffers(&ctrl, {b});
  EXPECT_EQ(ctrl.GetCount(), 2);
  EXPECT_EQ(Model().GetObjByBuffer(b->GetRenderBuffer()), b);
}

// ---------------------------------------------------------------------------
// Curved surfaces through the module's kit

namespace {

// Patches that fit or not, in order; tessellation fails where asked.
class CFakeSurfaceKit : public ICurvedSurfaceKit {
 public:
  CFakeSurfaceKit(const tagPREFERENCE& prefs, std::vector<bool> fits, std::vector<bool> tessellates = {})
      : m_prefs(prefs), m_fits(std::move(fits)), m_tessellates(std::move(tessellates)) {}
  int GetPatchCount() const override { return static_cast<int>(m_fits.size()); }
  C3DObject* CreateFromPatch(const std::vector<CFacet*>& facets, int patch, float) override {
    m_facetCount = facets.size();
    return m_fits[static_cast<size_t>(patch)] ? C3DObject::Create(m_prefs) : nullptr;
  }
  BOOL TessellateCurves(C3DObject*, float) override { return TRUE; }
  BOOL TessellateSurface(C3DObject*, float, COLORREF) override {
    return m_tessellates.empty() || m_tessellates[m_next++];
  }
  void EstimateSize(int patch, const float*, int& points, int& bytes, int) override {
    points = 16 * (patch + 1);
    bytes = 100;
  }
  size_t m_facetCount = 0;

 private:
  const tagPREFERENCE& m_prefs;
  std::vector<bool> m_fits, m_tessellates;
  size_t m_next = 0;
};

}  // namespace

TEST_F(ObjManagerTest, CurvedSurfacesFreezeTheSelectionAndKeepEarlierPatches) {
  C3DObject* a = AddSquare("A");
  AddTriangle("B", 3);
  SelectOnly({"A"});
  Model().Translate({0, 0, 2});
  tagTMATRIX placed = a->m_matrix;

  CFakeSurfaceKit ok(m_prefs, {true, true});
  ASSERT_TRUE(Model().CreateCurvedSurfaces(ok, 90.0f, 0.3f, 3));
  EXPECT_EQ(ok.m_facetCount, 2u);  // the selected object's facets only
  EXPECT_EQ(Model().GetCurvedSurfaceCount(), 2);
  EXPECT_TRUE(a->m_matrix.IsIdentity());  // frozen into the vertices
  EXPECT_FLOAT_EQ(a->m_pVertices->GetAt(0)->z, 2.0f);
  EXPECT_TRUE(a->m_bDimmed && Find("B")->m_bDimmed);
  Model().RemoveCurvedSurfaces();
  EXPECT_EQ(Model().GetCurvedSurfaceCount(), 0);
  EXPECT_EQ(a->m_matrix, placed);
  EXPECT_FLOAT_EQ(a->m_pVertices->GetAt(0)->z, 0.0f);
  EXPECT_FALSE(a->m_bDimmed);

  // Not even the first patch fits: the freeze is undone at once, so a
  // second attempt cannot lose the placement.
  CFakeSurfaceKit none(m_prefs, {false});
  EXPECT_FALSE(Model().CreateCurvedSurfaces(none, 90.0f, 0.3f, 0));
  EXPECT_FALSE(Model().CreateCurvedSurfaces(none, 90.0f, 0.3f, 0));
  EXPECT_EQ(a->m_matrix, placed);
  EXPECT_FLOAT_EQ(a->m_pVertices->GetAt(0)->z, 0.0f);

  // The second patch cannot be fitted: FALSE, the first surface stays.
  CFakeSurfaceKit second(m_prefs, {true, false, true});
  EXPECT_FALSE(Model().CreateCurvedSurfaces(second, 90.0f, 0.3f, 0));
  EXPECT_EQ(Model().GetCurvedSurfaceCount(), 1);
  // A tessellation that fails drops only its surface.
  CFakeSurfaceKit tess(m_prefs, {true, true, true}, {true, false, true});
  EXPECT_FALSE(Model().CreateCurvedSurfaces(tess, 90.0f, 0.3f, 3));
  EXPECT_EQ(Model().GetCurvedSurfaceCount(), 2);

  int points = -1, bytes = -1;
  const float sizing[3] = {4, 4, 0};
  Model().GetCurvedSurfaceInfo(ok, sizing, points, bytes, 0);
  EXPECT_EQ(points, 16 + 32);
  EXPECT_EQ(bytes, 200);
}

// Removing the surfaces puts back the placement of exactly the objects
// frozen for them, whatever was selected in between: an object selected
// afterwards keeps its own placement.
TEST_F(ObjManagerTest, RemovingCurvedSurfacesUnfreezesOnlyTheFrozenObjects) {
  C3DObject* a = AddSquare("A");
  C3DObject* b = AddTriangle("B", 3);
  SelectOnly({"B"});
  Model().Translate({0, 5, 0});
  SelectOnly({"A"});
  Model().Translate({0, 0, 2});
  const tagTMATRIX placedA = a->m_matrix, placedB = b->m_matrix;

  CFakeSurfaceKit ok(m_prefs, {true});
  ASSERT_TRUE(Model().CreateCurvedSurfaces(ok, 90.0f, 0.3f, 0));
  SelectOnly({"B"});
  Model().RemoveCurvedSurfaces();
  EXPECT_EQ(a->m_matrix, placedA);
  EXPECT_FLOAT_EQ(a->m_pVertices->GetAt(0)->z, 0.0f);
  EXPECT_EQ(b->m_matrix, placedB);
  EXPECT_FLOAT_EQ(b->m_pVertices->GetAt(0)->y, 0.0f);
  EXPECT_FALSE(a->m_bFrozenForSurfaces || b->m_bFrozenForSurfaces);

  // A later build freezes the selection of its own time.
  ASSERT_TRUE(Model().CreateCurvedSurfaces(ok, 90.0f, 0.3f, 0));
  EXPECT_TRUE(b->m_matrix.IsIdentity());
  EXPECT_TRUE(a->m_matrix == placedA);
  Model().RemoveCurvedSurfaces();
  EXPECT_EQ(b->m_matrix, placedB);
  EXPECT_FLOAT_EQ(b->m_pVertices->GetAt(0)->y, 0.0f);
}

// A strip of four triangles, all facing +z.
static C3DObject* AddStrip(C3DObjManager& model, tagPREFERENCE& prefs, const char* name) {
  C3DObject* obj = C3DObject::Create(prefs);
  obj->m_name.name = name;
  CVertexPtrArray& v = *obj->m_pVertices;
  CVertex* p[6];
  for (int i = 0; i < 3; ++i) {
    p[2 * i] = v.AddNewVertex({static_cast<float>(i), 0, 0});
    p[2 * i + 1] = v.AddNewVertex({static_cast<float>(i), 1, 0});
  }
  for (int i = 0; i < 2; ++i) {
    obj->m_pFacets->AddFacet(p[2 * i], p[2 * i + 2], p[2 * i + 3], nullptr);
    obj->m_pFacets->AddFacet(p[2 * i], p[2 * i + 3], p[2 * i + 1], nullptr);
  }
  model.AddObj(obj);
  return obj;
}

static int CountFacingDown(C3DObject* obj) {
  int down = 0;
  for (int i = 0; i < obj->m_pFacets->GetSize(); ++i)
    if ((*obj->m_pFacets)[i]->GetNormal(TRUE).z < 0) ++down;
  return down;
}

TEST_F(ObjManagerTest, ReverseOrientationFlipsThePickedFacetAndPropagates) {
  CGLViewVertexBufferCtrl ctrl;
  C3DObject* obj = AddStrip(Model(), m_prefs, "S");
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  CGLViewIndexArray* polygons = obj->GetRenderBuffer()->GetIndexArray();
  ASSERT_NE(polygons, nullptr);
  ASSERT_EQ(polygons->GetCount(), 4);

  Model().ReverseOrientation(polygons->GetAt(2), FALSE, obj->GetRenderBuffer());
  EXPECT_EQ(CountFacingDown(obj), 1);
  Model().ReverseOrientation(polygons->GetAt(2), FALSE, obj->GetRenderBuffer());
  EXPECT_EQ(CountFacingDown(obj), 0);

  // With propagation the whole connected surface follows the picked facet,
  // whether or not the object had ridges.
  Model().ReverseOrientation(polygons->GetAt(1), TRUE, obj->GetRenderBuffer());
  EXPECT_EQ(CountFacingDown(obj), 4);
  Model().ReverseOrientation(nullptr, TRUE, obj->GetRenderBuffer());
  EXPECT_EQ(CountFacingDown(obj), 4);
}

TEST_F(ObjManagerTest, TriangleMeshAndPartingLineTouchSelectedObjectsOnly) {
  auto addQuad = [&](const char* name, float z) {
    C3DObject* obj = NewObject(name);
    CVertexPtrArray& v = *obj->m_pVertices;
    CVertex* a = v.AddNewVertex({0, 0, 0});
    CVertex* b = v.AddNewVertex({1, 0, 0});
    CVertex* c = v.AddNewVertex({1, 1, z});
    CVertex* d = v.AddNewVertex({0, 1, 0});
    obj->m_pFacets->AddFacet(a, b, c, d);
    return obj;
  };
  C3DObject* flat = addQuad("flat", 0);
  C3DObject* bent = addQuad("bent", 0.5f);
  C3DObject* other = addQuad("other", 0.5f);
  SelectOnly({"flat", "bent"});
  Model().MakeTriangleMesh(TRUE);  // non-planar quads only
  EXPECT_EQ(flat->m_pFacets->GetSize(), 1);
  EXPECT_EQ(bent->m_pFacets->GetSize(), 2);
  EXPECT_EQ(other->m_pFacets->GetSize(), 1);
  Model().MakeTriangleMesh(FALSE);
  EXPECT_EQ(flat->m_pFacets->GetSize(), 2);
  EXPECT_EQ(other->m_pFacets->GetSize(), 1);

  int before = other->m_pFacets->GetSize();
  SelectOnly({"bent"});
  Model().ExtractPartingLine();
  EXPECT_LT(bent->m_pFacets->GetSize(), 2);
  EXPECT_EQ(other->m_pFacets->GetSize(), before);
}
