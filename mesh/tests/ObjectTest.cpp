// The polyhedron and the 3D object: creation, colours, matrices, selection,
// erasing, ridges and the display buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "MeshFixtures.h"
#include "base/Preference.h"
#include "glview/VertexBuffer.h"
#include "glview/tests/FakeEngines.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewIndex.h"
#include "glview/ViewVertex.h"
#include "mesh/3DObject.h"
#include "base/testsupport/ScopedThreads.h"

namespace {

// The same colours as in the record tests, so the material checks below can expect 128/255 from
// the fore colour and 64/255 and 32/255 from the face colour.
tagPREFERENCE ColourPreferences() {
  tagPREFERENCE p = TestPreferences();
  p.foreColor = 0x000080;
  p.faceColor = 0x20FF40;
  return p;
}

ObjectPtr NewObject() { return NewTestObject(ColourPreferences()); }

// Extra lone points are added after the square's corners 0-3, so they sit at positions 4, 5 and so
// on; the erase cases below rely on this.
void AddSquare(C3DObject& o, int extra = 0) { AddUnitSquare(o, 0, 0, extra); }

std::vector<std::string> Check(const C3DObject& o, MeshCheckOptions options = {}) { return CheckObject(o, options); }

// --- Polyhedron -------------------------------------------------------------------

TEST(Polyhedron, BoxHasEightVerticesAndSixOutwardQuads) {
  CPolyhedron box;
  box.CreateBox({0, 0, 0}, {1, 2, 3});
  ASSERT_EQ(box.GetVertices().GetSize(), 8);
  ASSERT_EQ(box.GetFacets().GetSize(), 6);
  // The first facet is the top face, z = 3, so its normal is +z.
  EXPECT_TRUE(box.GetFacets()[0]->GetNormal().IsIdentical({0, 0, 1}));
  const TVECTOR centre{0.5f, 1, 1.5f};
  for (CFacet* f : box.GetFacets()) {
    TVECTOR mid;
    for (int i = 0; i < 4; ++i) mid += f->v[i]->GetPosition() * 0.25f;
    // The normal points away from the box centre (0.5, 1, 1.5) when its dot product with the facet
    // middle minus the centre is positive. This holds for all six facets, so every face points
    // outwards.
    EXPECT_GT(f->GetNormal().Dot(mid - centre), 0.0f);
  }
  for (const CVertex* v : box.GetVertices()) {
    // Each box vertex gets a display vertex at the same position.
    ASSERT_NE(v->renderVertex, nullptr);
    EXPECT_TRUE(v->renderVertex->GetPosition()->IsIdentical(v->GetPosition()));
  }
}

TEST(Polyhedron, PlaneCrossings) {
  CPolyhedron box;
  box.CreateBox({0, 0, 0}, {1, 2, 3});
  CVertexPtrArray points;
  EXPECT_TRUE(box.IntersectPlane({0, 0, 1.5f}, {0, 0, 1}, points));
  EXPECT_EQ(points.GetSize(), 8);  // four vertical edges, each found by both its quads
  for (const CVertex* p : points) EXPECT_FLOAT_EQ(p->z, 1.5f);
  points.DeleteAll();
  // The plane z = 5 misses the box. The call still returns TRUE and simply finds no points, so
  // TRUE does not mean a crossing was found.
  EXPECT_TRUE(box.IntersectPlane({0, 0, 5}, {0, 0, 1}, points));
  EXPECT_EQ(points.GetSize(), 0);
}

TEST(Polyhedron, FlatBoxKeepsTopAndBottom) {
  CPolyhedron box;
  // Zero height in z. The eight corners stay, but only the top and bottom quads are made.
  box.CreateBox({0, 0, 1}, {2, 2, 1});
  EXPECT_EQ(box.GetVertices().GetSize(), 8);
  EXPECT_EQ(box.GetFacets().GetSize(), 2);
}

TEST(Polyhedron, RecordRoundTrip) {
  CPolyhedron box;
  box.CreateBox({-1, 0, 2}, {1, 4, 3});
  box.GetVertices()[3]->renderVertex->SetPosition({9, 9, 9}, nullptr);  // display position stored as is
  auto bytes = StoreBytes([&](CArchive& ar) { box.Serialize(ar); });
  // 4-byte vertex count, eight 20-byte vertex records, eight 12-byte display positions, a 4-byte
  // facet count and six 36-byte facets: 480 bytes in all.
  EXPECT_EQ(bytes.size(), 4 + 8 * 20 + 8 * 12 + 4 + 6 * 36u);
  CPolyhedron back;
  LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  ASSERT_EQ(back.GetVertices().GetSize(), 8);
  ASSERT_EQ(back.GetFacets().GetSize(), 6);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(back.GetVertices()[i]->GetPosition().IsIdentical(box.GetVertices()[i]->GetPosition()));
    // Vertex 3 comes back at (9,9,9) on display, not at a position worked out from its model
    // position.
    EXPECT_TRUE(back.GetVertices()[i]->renderVertex->GetPosition()->IsIdentical(
        *box.GetVertices()[i]->renderVertex->GetPosition()));
  }
  for (int i = 0; i < 6; ++i) {
    // Corners are compared by index, since the loaded facets point to different vertex objects.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back.GetFacets()[i]->v[k]->index, box.GetFacets()[i]->v[k]->index);
  }
  EXPECT_EQ(bytes, StoreBytes([&](CArchive& ar) { back.Serialize(ar); }));
}

// --- Object: creation, colours, selection ---------------------------------------------

TEST(Object, BareAndCreatedStates) {
  ObjectPtr bare(C3DObject::New());
  // A bare object's matrix starts zeroed, not as the identity, and it has no vertex list until it
  // is created.
  EXPECT_EQ(bare->m_matrix.m[0], 0.0f);
  EXPECT_EQ(bare->m_pVertices, nullptr);
  EXPECT_FALSE(bare->IsSelected());
  EXPECT_EQ(bare->m_name.shown, TRUE);
  EXPECT_EQ(bare->m_name.groupNumber, -1);

  ObjectPtr o = NewObject();
  EXPECT_TRUE(o->IsSelected());
  EXPECT_TRUE(o->m_matrix.IsIdentity());
  EXPECT_TRUE(o->m_localAxes.IsIdentity());
  EXPECT_TRUE(o->m_savedMatrix.IsIdentity());
  EXPECT_EQ(o->GetForeColor(), 0x000080u);
  EXPECT_EQ(o->GetFaceColor(), 0x20FF40u);
  tagGLVIEW_MATERIAL m;
  ASSERT_TRUE(o->GetMaterial(m));
  // The material's colour comes from the fore colour 0x000080, whose low byte 128 is the first
  // component. Diffuse comes from the face colour 0x20FF40, giving 64 first and 32 third.
  EXPECT_FLOAT_EQ(m.color[0], 128 / 255.0f);
  EXPECT_FLOAT_EQ(m.diffuse[0], 64 / 255.0f);
  EXPECT_FLOAT_EQ(m.diffuse[2], 32 / 255.0f);
  EXPECT_EQ(m.specular[0], 0.8f);
  EXPECT_EQ(m.emission[3], 1.0f);
  EXPECT_EQ(m.shininess, 50.0f);
}

TEST(Object, FaceColourRecoloursEveryFacetAndReturnsTheOldOne) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  // The call hands back the previous face colour, the preference's 0x20FF40.
  EXPECT_EQ(o->SetFaceColor(0x123456), 0x20FF40u);
  for (const CFacet* f : *o->m_pFacets) EXPECT_EQ(f->colour, 0x123456u);
}

TEST(Object, DeselectingClearsTheAreaSelection) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  (*o->m_pVertices)[1]->SetSelected(TRUE);
  EXPECT_TRUE(o->HasSelectedArea());
  // Deselecting the object clears its vertex selection too. Selecting the object again does not
  // bring that selection back.
  o->SetSelected(FALSE);
  EXPECT_FALSE(o->HasSelectedArea());
  o->SetSelected(TRUE);
  EXPECT_FALSE(o->HasSelectedArea());
  // Inverting an empty area selection selects every vertex.
  o->InvertAreaSelection();
  EXPECT_TRUE(o->IsAreaFullySelected());
}

// The answer is kept while nothing could have changed it, and every way a
// selected vertex comes or goes is noticed.
TEST(Object, TheAreaSelectionIsAskedWithoutAWalkUntilItCanHaveChanged) {
  ObjectPtr o = NewObject();
  ObjectPtr other = NewObject();
  AddSquare(*o);
  AddSquare(*other);
  // A point without facets, which moves between the objects.
  CVertex* lone = o->m_pVertices->AddNewVertex({5, 5, 0});
  // The scan count is a static counter shared by all objects, so each check compares two readings
  // taken around the calls that must not scan.
  auto scans = [] { return C3DObject::GetAreaScanCount(); };
  EXPECT_FALSE(o->HasSelectedArea());
  uint64_t before = scans();
  // Repeated questions with nothing changed must be answered from the kept answer.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(o->HasSelectedArea());
  EXPECT_EQ(scans(), before) << "asked again with nothing changed";

  struct Step {
    const char* what;
    std::function<void()> change;
    bool expected, otherExpected;
  };
  const Step steps[] = {
      {"one vertex selected", [&] { (*o->m_pVertices)[2]->SetSelected(TRUE); }, true, false},
      {"all deselected", [&] { o->SelectArea(FALSE); }, false, false},
      {"inverted", [&] { o->InvertAreaSelection(); }, true, false},
      {"all but the point deselected one by one",
       [&] {
         // The lone point was selected by the inversion in the step before, so it alone keeps the
         // object's answer true.
         for (CVertex* v : *o->m_pVertices)
           if (v != lone) v->SetSelected(FALSE);
       },
       true, false},
      {"the selected point moved to the other object",
       [&] {
         // The lone point was added last, so removing the last entry takes it out of o. Adding it
         // to other hands the selection over to other.
         o->m_pVertices->RemoveAt(o->m_pVertices->GetSize() - 1);
         other->m_pVertices->Add(lone);
       },
       false, true},
      {"the selected point deleted, another in its place",
       [&] {
         const int last = other->m_pVertices->GetSize() - 1;
         // The replacement is a new, unselected vertex at the same position, so other's answer
         // must turn false even though its vertex count is unchanged.
         other->m_pVertices->SetAt(last, CVertex::NewAt(lone->GetPosition()));
         CVertex::Delete(lone);
       },
       false, false},
      {"the object deselected",
       [&] {
         (*o->m_pVertices)[0]->SetSelected(TRUE);
         // One vertex is selected again just before the object is deselected, so the step shows
         // that deselecting drops a selection that was really there.
         EXPECT_TRUE(o->HasSelectedArea());
         o->SetSelected(FALSE);
       },
       false, false},
  };
  for (const Step& step : steps) {
    step.change();
    // Each step is asked once after its change, to get a fresh answer, and then again, where the
    // scan count must not move.
    EXPECT_EQ(o->HasSelectedArea() != FALSE, step.expected) << step.what;
    EXPECT_EQ(other->HasSelectedArea() != FALSE, step.otherExpected) << step.what;
    before = scans();
    EXPECT_EQ(o->HasSelectedArea() != FALSE, step.expected) << step.what;
    EXPECT_EQ(other->HasSelectedArea() != FALSE, step.otherExpected) << step.what;
    EXPECT_EQ(scans(), before) << step.what << ": asked again";
  }
}

TEST(Object, MaterialAlphasFollowSelectionAndDimming) {
  struct Case {
    BOOL selected, dimmed;
    float alpha;
  };
  // Alpha values: 1.0 when selected, 0.2 when not selected, 0.1 when not selected and dimmed, 0.5
  // when selected and dimmed.
  const Case cases[] = {{TRUE, FALSE, 1.0f}, {FALSE, FALSE, 0.2f}, {FALSE, TRUE, 0.1f}, {TRUE, TRUE, 0.5f}};
  CGLViewVertexBufferCtrl ctrl;
  ObjectPtr o = NewObject();
  AddSquare(*o);
  ASSERT_TRUE(o->CreateRenderBuffer(&ctrl));
  for (const Case& c : cases) {
    o->m_bDimmed = c.dimmed;
    o->SetSelected(c.selected);
    const tagGLVIEW_MATERIAL* m = o->GetRenderBuffer()->GetMaterialPtr();
    for (float a : {m->color[3], m->diffuse[3], m->specular[3], m->ambient[3], m->emission[3]})
      EXPECT_FLOAT_EQ(a, c.alpha) << c.selected << c.dimmed;
    // Only the alphas change. The diffuse green from 0xFF stays at 1.0 in every case.
    EXPECT_FLOAT_EQ(m->diffuse[1], 1.0f);
  }
  o->ReleaseRenderBuffer(&ctrl);
}

// --- Display buffer ------------------------------------------------------------------

TEST(Object, RenderBufferKinds) {
  CGLViewVertexBufferCtrl ctrl;
  ObjectPtr empty = NewObject();
  // An object with no vertices still reports success but gets no buffer.
  EXPECT_TRUE(empty->CreateRenderBuffer(&ctrl));
  EXPECT_EQ(empty->GetRenderBuffer(), nullptr);

  ObjectPtr points = NewObject();
  for (int i = 0; i < 3; ++i) points->m_pVertices->AddNewVertex({static_cast<float>(i), 0, 0});
  ASSERT_TRUE(points->CreateRenderBuffer(&ctrl));
  EXPECT_EQ(points->GetRenderBuffer()->GetType(), GLVB_POINTS);
  TVECTOR lo, hi;
  // With points only there is no bounding box, and the box polyhedron stays empty.
  EXPECT_FALSE(points->GetBoundingBox(lo, hi));
  EXPECT_EQ(points->m_box.GetVertices().GetSize(), 0);

  ObjectPtr mesh = NewObject();
  AddSquare(*mesh);
  (*mesh->m_pVertices)[2]->SetSelected(TRUE);
  ASSERT_TRUE(mesh->CreateRenderBuffer(&ctrl));
  IGLViewVertexBuffer* b = mesh->GetRenderBuffer();
  EXPECT_EQ(b->GetType(), GLVB_POLYGONS);
  // Two buffers are live on the control: the points object's and the mesh's.
  EXPECT_EQ(ctrl.GetCount(), 2);
  for (int i = 0; i < 4; ++i) {
    CVertex* v = (*mesh->m_pVertices)[i];
    // Creating the buffer numbers the vertices by position. Display vertex i belongs to mesh
    // vertex i and carries its selection; only vertex 2 is selected here.
    EXPECT_EQ(v->index, i);
    ASSERT_EQ(v->renderVertex, b->GetVertexArray()->GetAt(i));
    EXPECT_EQ(v->renderVertex->GetUserData(), v);
    EXPECT_EQ(v->renderVertex->IsSelected() != FALSE, i == 2);
  }
  CGLViewIndex* p = b->GetIndexArray()->GetAt(1);
  EXPECT_EQ(p->GetUserData(), (*mesh->m_pFacets)[1]);
  // Polygon 1 is facet 1, and its third corner is vertex 3's display vertex.
  EXPECT_EQ(p->GetVertex(2), (*mesh->m_pVertices)[3]->renderVertex);
  EXPECT_EQ(mesh->m_box.GetVertices().GetSize(), 8);
  EXPECT_EQ(mesh->m_box.GetFacets().GetSize(), 2);  // flat in z

  points->ReleaseRenderBuffer(&ctrl);
  mesh->ReleaseRenderBuffer(&ctrl);
  // Releasing both buffers brings the control's count back to 0 and clears every vertex's link to
  // its display vertex.
  EXPECT_EQ(ctrl.GetCount(), 0);
  for (const CVertex* v : *mesh->m_pVertices) EXPECT_EQ(v->renderVertex, nullptr);
}

// What a display buffer holds, in the model's terms: per vertex its
// position bits, selection, tag, owner, screens and mesh vertex; per
// polygon its corners by tag, flags and facet.
std::vector<uintptr_t> BufferContents(const C3DObject& o) {
  std::vector<uintptr_t> out;
  IGLViewVertexBuffer* b = o.GetRenderBuffer();
  IGLViewVertexArray* va = b->GetVertexArray();
  for (int i = 0; i < va->GetCount(); ++i) {
    const CGLViewVertex* v = va->GetAt(i);
    uint32_t bits[3];
    // The position is copied as raw bits so that two builds compare exactly, not by float
    // equality.
    std::memcpy(bits, v->GetPosition(), sizeof bits);
    // Whether the buffer owns the vertex is stored as 0 or 1, and polygon corners by tag below,
    // because the buffer and display-vertex addresses differ from one build to the next. The mesh
    // vertex and facet pointers stay the same.
    out.insert(out.end(), {bits[0], bits[1], bits[2], static_cast<uintptr_t>(v->IsSelected() != FALSE),
                           static_cast<uintptr_t>(v->GetTag()), static_cast<uintptr_t>(v->GetOwner() == b),
                           static_cast<uintptr_t>(v->GetScreenCount()), reinterpret_cast<uintptr_t>(v->GetUserData())});
  }
  CGLViewIndexArray* pa = b->GetIndexArray();
  for (int j = 0; j < pa->GetCount(); ++j) {
    const CGLViewIndex* p = pa->GetAt(j);
    out.push_back(static_cast<uintptr_t>(p->GetCount()));
    for (int k = 0; k < p->GetCount(); ++k) out.push_back(static_cast<uintptr_t>(p->GetVertex(k)->GetTag()));
    out.insert(out.end(), {static_cast<uintptr_t>(p->GetFlags()), reinterpret_cast<uintptr_t>(p->GetUserData())});
  }
  return out;
}

TEST(Object, RenderBufferIsTheSameWhateverTheThreads) {
  // Several rounds of slices, triangles and quads, a quad view's vertices.
  ObjectPtr o = MakeObject(MakeUVSphere(160, 300));
  // The mesh is made large (over 40000 vertices) so that the build is split across several rounds
  // of work under 4 and 16 threads.
  ASSERT_GT(o->m_pVertices->GetSize(), 40000);
  for (int i = 0; i < o->m_pVertices->GetSize(); i += 7) (*o->m_pVertices)[i]->SetSelected(TRUE);
  std::vector<std::vector<uintptr_t>> built;
  for (const char* threads : {"1", "4", "16"}) {
    SCOPED_TRACE(threads);
    CGLViewMultiVertexBufferCtrl ctrl;
    BOOL ok = FALSE;
    {
      // The thread setting applies only inside this block. It ends before the checks that follow.
      const CScopedThreads use(threads);
      ok = o->CreateRenderBuffer(&ctrl);
    }
    ASSERT_TRUE(ok);
    IGLViewVertexBuffer* b = o->GetRenderBuffer();
    ASSERT_EQ(b->GetVertexArray()->GetCount(), o->m_pVertices->GetSize());
    ASSERT_EQ(b->GetIndexArray()->GetCount(), o->m_pFacets->GetSize());
    for (int i = 0; i < o->m_pVertices->GetSize(); ++i) {
      const CVertex* v = (*o->m_pVertices)[i];
      ASSERT_EQ(v->index, i);
      ASSERT_EQ(v->renderVertex, b->GetVertexArray()->GetAt(i));
      ASSERT_TRUE(v->renderVertex->GetPosition()->IsIdentical(v->GetPosition()));
    }
    for (int j = 0; j < o->m_pFacets->GetSize(); ++j) {
      const CFacet* f = (*o->m_pFacets)[j];
      const CGLViewIndex* p = b->GetIndexArray()->GetAt(j);
      ASSERT_EQ(p->GetCount(), f->count);
      for (int k = 0; k < f->count; ++k) ASSERT_EQ(p->GetVertex(k), f->v[k]->renderVertex);
    }
    built.push_back(BufferContents(*o));
    // The buffer is released after its contents are taken, so each thread count builds a fresh
    // one.
    o->ReleaseRenderBuffer(&ctrl);
  }
  ASSERT_EQ(built.size(), 3u);
  // The builds with 1, 4 and 16 threads must match in every recorded value.
  EXPECT_TRUE(built[0] == built[1]);
  EXPECT_TRUE(built[0] == built[2]);
}

// --- Matrices ---------------------------------------------------------------------

tagTMATRIX SomePlacement() {
  tagTMATRIX m, t;
  // A rotation of 0.7 about the normalised axis (1,2,3), then Multiply with a translation of (10,
  // -4, 2.5), so that both rotation and translation are tested.
  m.SetRotate(TVECTOR(1, 2, 3).Normalized(), 0.7f);
  t.SetTranslate({10, -4, 2.5f});
  m.Multiply(t);
  return m;
}

TEST(Object, FreezeThenRestoreGivesBackMatrixAndPositions) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  o->m_matrix = SomePlacement();
  std::vector<TVECTOR> before;
  for (const CVertex* v : *o->m_pVertices) before.push_back(v->GetPosition());

  o->FreezeMatrix();  // no display buffer: the model matrix itself places the vertices
  EXPECT_TRUE(o->m_matrix.IsIdentity());
  // Freezing moves each vertex by the old matrix and leaves the identity behind, so vertex 0 now
  // sits at SomePlacement applied to its old position.
  EXPECT_TRUE((*o->m_pVertices)[0]->GetPosition().IsIdentical(SomePlacement().Transform(before[0])));
  ASSERT_TRUE(o->RestoreSavedMatrix());
  EXPECT_TRUE(o->m_matrix == SomePlacement());
  for (int i = 0; i < 4; ++i) {
    TVECTOR p = (*o->m_pVertices)[i]->GetPosition();
    // Restoring undoes the freeze through the inverse of the saved matrix, so positions come back
    // only to within 1e-4.
    EXPECT_NEAR(p.x, before[i].x, 1e-4);
    EXPECT_NEAR(p.y, before[i].y, 1e-4);
    EXPECT_NEAR(p.z, before[i].z, 1e-4);
  }
}

TEST(Object, RestoringASingularSavedMatrixChangesNothing) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  o->m_matrix = SomePlacement();
  // An all-zero saved matrix cannot be inverted. The restore refuses, and the matrix and vertices
  // stay as they were.
  std::fill(std::begin(o->m_savedMatrix.m), std::end(o->m_savedMatrix.m), 0.0f);
  EXPECT_FALSE(o->RestoreSavedMatrix());
  EXPECT_TRUE(o->m_matrix == SomePlacement());
  EXPECT_TRUE((*o->m_pVertices)[2]->GetPosition().IsIdentical({1, 1, 0}));
  ObjectPtr fresh = NewObject();
  AddSquare(*fresh);
  EXPECT_TRUE(fresh->RestoreSavedMatrix());  // the identity of a new object
  EXPECT_TRUE((*fresh->m_pVertices)[2]->GetPosition().IsIdentical({1, 1, 0}));
}

TEST(Object, LocalAxesAndSelectedVertexMoves) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  tagTMATRIX t;
  t.SetTranslate({0, 0, 5});
  o->SetLocalAxes(t);
  EXPECT_TRUE(o->LocalToWorld({1, 1, 0}).IsIdentical({1, 1, 5}));
  (*o->m_pVertices)[2]->SetSelected(TRUE);
  // Z is given in the local axes, which are moved up by 5, so the model z becomes 7 - 5 = 2.
  o->SetSelectedVerticesZ(7);
  EXPECT_TRUE((*o->m_pVertices)[2]->GetPosition().IsIdentical({1, 1, 2}));
  o->MoveSelectedVertices({1, 0, 0});
  EXPECT_TRUE((*o->m_pVertices)[2]->GetPosition().IsIdentical({2, 1, 2}));
  // Only selected vertices move: vertex 1 is unselected and stays at (1,0,0).
  EXPECT_TRUE((*o->m_pVertices)[1]->GetPosition().IsIdentical({1, 0, 0}));
  // Resetting puts both the model matrix and the local axes back to the identity.
  o->ResetLocalAxes();
  EXPECT_TRUE(o->m_matrix.IsIdentity());
  EXPECT_TRUE(o->m_localAxes.IsIdentity());
}

// --- Erasing and ridges -----------------------------------------------------------------

TEST(Object, EraseRemovesSelectedVerticesAndThoseThatLostTheirLastFacet) {
  struct Case {
    const char* name;
    std::vector<int> selected;  // vertex positions
    int extraPoints;
    int expectVertices, expectFacets;
    BOOL expectErased;
  };
  const Case cases[] = {
      {"nothing selected keeps lone points", {}, 2, 6, 2, FALSE},
      {"a lone point selected goes alone", {4}, 2, 5, 2, TRUE},
      {"corner 1 takes its facet and nothing else", {1}, 0, 3, 1, TRUE},
      {"corner 0 takes both facets and every corner", {0}, 1, 1, 0, TRUE},
  };
  for (const Case& c : cases) {
    ObjectPtr o = NewObject();
    AddSquare(*o, c.extraPoints);
    // Ridges are built first, so each erase must also leave them complete, which the ridge check
    // at the end of each case confirms.
    o->BuildRidges();
    for (int i : c.selected) (*o->m_pVertices)[i]->SetSelected(TRUE);
    // erased starts TRUE so that the nothing-selected case shows the call writes FALSE.
    BOOL erased = TRUE;
    o->EraseSelectedArea(erased);
    EXPECT_EQ(erased, c.expectErased) << c.name;
    EXPECT_EQ(o->m_pVertices->GetSize(), c.expectVertices) << c.name;
    EXPECT_EQ(o->m_pFacets->GetSize(), c.expectFacets) << c.name;
    EXPECT_EQ(Check(*o, {.ridgesComplete = true}), std::vector<std::string>{}) << c.name;
  }
}

TEST(Object, DeleteSelectedFacetsKeepsLonePointsAndClearsTheSelection) {
  ObjectPtr o = NewObject();
  AddSquare(*o, 1);
  for (int i : {0, 1, 2}) (*o->m_pVertices)[i]->SetSelected(TRUE);
  // Only the facet whose three corners are all selected is deleted. The other triangle keeps its
  // unselected corner 3 and stays.
  o->DeleteSelectedFacets();
  EXPECT_EQ(o->m_pFacets->GetSize(), 1);
  EXPECT_EQ(o->m_pVertices->GetSize(), 4);  // corner 1 lost its last facet; the lone point stays
  EXPECT_FALSE(o->HasSelectedArea());
  EXPECT_TRUE(Check(*o).empty());
}

TEST(Object, BuildAndClearRidges) {
  ObjectPtr o = NewObject();
  AddSquare(*o);
  o->BuildRidges();
  // Five ridges: the square's four sides and the diagonal shared by its two triangles.
  EXPECT_EQ(o->m_pRidges->GetSize(), 5);
  EXPECT_EQ(Check(*o, {.ridgesComplete = true}), std::vector<std::string>{});
  o->BuildRidges();  // rebuilding replaces them
  EXPECT_EQ(o->m_pRidges->GetSize(), 5);
  o->ClearRidges();
  EXPECT_EQ(o->m_pRidges->GetSize(), 0);
  // After clearing, no vertex keeps a ridge list and no facet keeps ridge slots.
  for (const CVertex* v : *o->m_pVertices) EXPECT_EQ(v->ridges, nullptr);
  for (const CFacet* f : *o->m_pFacets) EXPECT_FALSE(f->HasRidgeSlots());
}

}  // namespace

// --- Overlays --------------------------------------------------------------------

TEST(Object, BoundaryAndNonManifoldOverlaysDrawTheirRidges) {
  CGLViewVertexBufferCtrl ctrl;
  ObjectPtr o = NewObject();
  AddSquare(*o);
  // A third triangle on the diagonal 0-2 makes that ridge non-manifold.
  CVertex* apex = o->m_pVertices->AddNewVertex({0.5f, 0.5f, 1});
  // The apex triangle 0-2-apex shares the diagonal 0-2 with both of the square's triangles, so
  // three facets meet on that ridge.
  o->m_pFacets->AddFacet((*o->m_pVertices)[0], (*o->m_pVertices)[2], apex, nullptr);
  o->BuildRidges();
  ASSERT_TRUE(o->CreateRenderBuffer(&ctrl));
  // Vertex i is placed at pixel (10i, 100 + i), so each drawn line names its ends: vertex 0 is at
  // (0,100) and vertex 2 at (20,102).
  for (int i = 0; i < o->m_pVertices->GetSize(); ++i)
    *(*o->m_pVertices)[i]->renderVertex->GetPixel(0) = POINT32{10 * i, 100 + i};

  FakeEngine engine;
  FakeEngine2D boundary(&engine);
  o->DrawBoundaryRidges(&boundary, 0);
  std::vector<std::string> lines;
  for (const std::string& c : boundary.calls)
    if (c.rfind("line", 0) == 0) lines.push_back(c);
  // The square's four sides and the two free sides of the extra triangle.
  EXPECT_EQ(lines.size(), 6u);

  FakeEngine2D nonManifold(&engine);
  // Only the diagonal 0-2 has three facets, so exactly one line is drawn. The test accepts it in
  // either direction.
  o->DrawNonManifoldRidges(&nonManifold, 0);
  lines.clear();
  for (const std::string& c : nonManifold.calls)
    if (c.rfind("line", 0) == 0) lines.push_back(c);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0] == "line 0 100 20 102" || lines[0] == "line 20 102 0 100") << lines[0];

  // Without ridges there is nothing to draw.
  o->ClearRidges();
  FakeEngine2D none(&engine);
  // With the ridges cleared, the boundary overlay must make no line calls at all.
  o->DrawBoundaryRidges(&none, 0);
  for (const std::string& c : none.calls) EXPECT_NE(c.rfind("line", 0), 0u) << c;
  o->ReleaseRenderBuffer(&ctrl);
}
