// The edit operations that go through the outside mesh libraries: with the
// real libraries, without them, and with stand-ins that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "EditFixtures.h"
#include "base/OutsideExchange.h"
#include "base/testsupport/SparseCube.h"
#include "document/CutPlane.h"
#include "document/EditOperations.h"
#include "document/OutsideLibraries.h"
#include "mesh/tests/MeshGen.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

std::string RealFolder() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin ? bin : ZV_BIN_DIR_FALLBACK;
}
// A stand-in with every export that fails each call (no result prepared).
std::string FailingFolder(const char* lib) { return std::string(ZV_FAKE_OUTSIDE_DIR) + "/" + lib + "-scripted"; }

// A closed unit cube of six quads.
GenMesh Cube() {
  GenMesh g;
  for (int i = 0; i < 8; ++i) g.AddVertex(float(i & 1), float((i >> 1) & 1), float(i >> 2));
  const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
  for (const auto& f : faces) g.AddFacet(f[0], f[1], f[2], f[3]);
  return g;
}

}  // namespace

class EditOutsideTest : public CEditTest {
 protected:
  void SetUp() override {
    CEditTest::SetUp();
    SetOutsideLibraryFolder(RealFolder());
  }
  void TearDown() override {
    SetOutsideLibraryFolder("");
    CEditTest::TearDown();
  }
  C3DObject* AddCube(const std::string& name, float dx) { return AddMesh(name, Cube(), dx); }
  // Scanner points on a slope, seen from above.
  C3DObject* AddScan(const std::string& name) {
    C3DObject* obj = NewObject(name);
    for (int j = 0; j <= 30; ++j)
      for (int i = 0; i <= 30; ++i) obj->m_pVertices->AddNewVertex({i * 0.25f, j * 0.25f, 0.1f * i});
    obj->m_direction = {0, 0, 1};
    obj->SetSelected(TRUE);
    return obj;
  }
  // The plane z = height, facing +Z.
  static void Place(CObjCutPlane& plane, float height) {
    ASSERT_TRUE(plane.Create({-10, -10, -10}, {10, 10, 10}));
    plane.RotateY(90, plane.GetCentre());
    plane.Translate({0, 0, height});
    plane.UpdateTransform();
    plane.Commit();
  }

};

TEST_F(EditOutsideTest, RepolygonizingEverythingIsUndoneInOneStep) {
  AddScan("scan");
  AddScan("second")->m_matrix.SetTranslate({0, 0, 0.5f});
  const Snapshot before = Take();
  m_view.Clear();
  EXPECT_TRUE(CDocEditIf(m_doc.get()).Repolygonize(&kDefaultPolyMeshOption));
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "modified", "draw on", "hint 1"}));
  EXPECT_EQ(ObjNames(), std::vector<std::string>{"Polygon Mesh"});
  EXPECT_EQ(Ins(), (std::vector<tagInsData>{{-1, 0}, {-1, 1}}));
  EXPECT_EQ(Del(), std::vector<int>{0});
  const Snapshot after = Take();
  Undo().Undo();
  EXPECT_EQ(Take(), before);
  Undo().Redo();
  EXPECT_EQ(Take(), after);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(EditOutsideTest, RepolygonizeWritesNoCellWhenItCannotRun) {
  AddScan("scan");
  AddTriangle("kept")->SetSelected(FALSE);
  const Snapshot before = Take();
  struct Case {
    const char* name;
    std::string folder;
    bool select;
    size_t messages;
  };
  const Case cases[] = {
      {"nothing selected", RealFolder(), false, 0},
      {"no library", m_base, true, 1},                     // message 144
      {"the library fails", FailingFolder("drunel"), true, 1},  // no surface made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_messages.m_entries.clear();
    Find("scan")->SetSelected(c.select);
    SetOutsideLibraryFolder(c.folder);
    m_view.Clear();
    EXPECT_FALSE(CDocEditIf(m_doc.get()).Repolygonize(&kDefaultPolyMeshOption));
    EXPECT_EQ(m_view.m_events, (Events{"draw off", "draw on"}));
    EXPECT_EQ(Undo().GetCount(), 0);
    Find("scan")->SetSelected(TRUE);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(m_messages.m_entries.size(), c.messages);
  }
}

// The points exported from a 20 mm cube become one mesh over the cube seen
// from above, undone in one step; squeezed onto a plane that stands
// edge-on along the axis, they make no surface: everything stays as it
// was, no undo cell is written, and the user is told.
TEST_F(EditOutsideTest, ASparseCloudIsRepolygonizedAndOneWithoutASurfaceIsKept) {
  auto addCloud = [&](bool slanted) {
    C3DObject* cloud = NewObject("cube points");
    for (const auto& p : SparseCubePoints())
      cloud->m_pVertices->AddNewVertex(
          {static_cast<float>(slanted ? p[2] : p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    cloud->SetSelected(TRUE);
  };
  addCloud(true);
  const Snapshot slanted = Take();
  m_view.Clear();
  tagPOLYMESH_OPTION alongY = kDefaultPolyMeshOption;
  alongY.orientation = POLYMESH_AXIS_Y;
  EXPECT_FALSE(CDocEditIf(m_doc.get()).Repolygonize(&alongY));
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "draw on"}));
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(Take(), slanted);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, LoadString(IDS_NO_SURFACE_FROM_POINTS));

  m_messages.m_entries.clear();
  Model().DeleteObjs(TRUE);
  addCloud(false);
  const Snapshot before = Take();
  ASSERT_TRUE(CDocEditIf(m_doc.get()).Repolygonize(&kDefaultPolyMeshOption));
  ASSERT_EQ(ObjNames(), std::vector<std::string>{"Polygon Mesh"});
  TVECTOR lo, hi;
  ASSERT_TRUE(Find("Polygon Mesh")->m_pVertices->GetBoundingBox(lo, hi, TRUE));
  EXPECT_GE(hi.x - lo.x, 10.0f);
  EXPECT_GE(hi.y - lo.y, 10.0f);
  EXPECT_GT(Find("Polygon Mesh")->m_pFacets->GetSize(), 4);
  EXPECT_TRUE(m_messages.m_entries.empty());
  Undo().Undo();
  EXPECT_EQ(Take(), before);
}

TEST_F(EditOutsideTest, TheTestCommandAddsAnObject) {
  AddTriangle("first");
  m_view.Clear();
  EXPECT_TRUE(CDocEditIf(m_doc.get()).RunTest(0));
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "modified", "draw on", "hint 1"}));
  EXPECT_EQ(Model().GetObjCount(), 2);
  EXPECT_EQ(Undo().GetCount(), 0);
  SetOutsideLibraryFolder(m_base);
  EXPECT_FALSE(CDocEditIf(m_doc.get()).RunTest(0));
  EXPECT_EQ(Model().GetObjCount(), 2);
}

TEST_F(EditOutsideTest, PreviewMakesContoursOrNone) {
  AddCube("cube", 5);
  AddCube("other", 8)->SetSelected(FALSE);
  CObjCutPlane plane;
  Place(plane, 0.5f);
  m_view.Clear();
  EXPECT_TRUE(CDocEditIf(m_doc.get()).PreviewCut(plane));
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "hint 1", "idle"}));
  EXPECT_FALSE(m_doc->IsModified());
  EXPECT_EQ(Undo().GetCount(), 0);
  ASSERT_NE(Model().GetContours(), nullptr);
  const CContours& contours = *Model().GetContours();
  ASSERT_EQ(contours.GetPolylines().GetSize(), 1);
  EXPECT_EQ(contours.GetPolylines()[0]->GetSize(), 4);  // the square around the cube, closed
  EXPECT_EQ(contours.GetNormal(), TVECTOR(0, 0, 1));
  for (const CVertex* v : contours.GetVertices()) {
    EXPECT_NEAR(v->z, 0.5f, 1e-6);
    EXPECT_TRUE(std::fabs(v->x - 5) < 1e-6f || std::fabs(v->x - 6) < 1e-6f);
  }

  // The library is missing: the user is told, the old lines stay.
  SetOutsideLibraryFolder(m_base);
  EXPECT_FALSE(CDocEditIf(m_doc.get()).PreviewCut(plane));
  EXPECT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_NE(Model().GetContours(), nullptr);

  // The library fails: the old lines go, and the views redraw without them.
  SetOutsideLibraryFolder(FailingFolder("ostrel"));
  m_view.Clear();
  EXPECT_FALSE(CDocEditIf(m_doc.get()).PreviewCut(plane));
  EXPECT_EQ(Model().GetContours(), nullptr);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "hint 4", "idle"}));

  // A plane that misses every selected object: no contours at all.
  SetOutsideLibraryFolder(RealFolder());
  Place(plane, 3);
  EXPECT_TRUE(CDocEditIf(m_doc.get()).PreviewCut(plane));
  EXPECT_EQ(Model().GetContours(), nullptr);
}

// The cut lets the views go of the display of the objects it cuts before
// the library works; when nothing is cut they make it again.
TEST_F(EditOutsideTest, ACutLetsGoOfTheDisplayOfWhatItCutsAndGivesItBackWhenItFails) {
  AddCube("a", 0);
  AddCube("kept", 3)->SetSelected(FALSE);
  CObjCutPlane plane;
  Place(plane, 0.25f);
  m_view.m_takesReleases = true;
  m_view.Clear();
  EXPECT_TRUE(CDocEditIf(m_doc.get()).CutByPlane(plane, TRUE));
  EXPECT_EQ(m_view.m_events,
            (Events{"draw off", "busy", "release a", "modified", "draw on", "hint 7 draft", "hint 8", "idle"}));
  SetOutsideLibraryFolder(FailingFolder("ostrel"));
  SelectOnly({"kept"});
  const Snapshot before = Take();
  m_view.Clear();
  EXPECT_FALSE(CDocEditIf(m_doc.get()).CutByPlane(plane, TRUE));
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "release kept", "draw on", "hint 7", "idle"}));
}

TEST_F(EditOutsideTest, CuttingIsOneUndoableReplacement) {
  AddCube("a", 0);
  AddCube("kept", 3)->SetSelected(FALSE);
  AddCube("b", 6);
  CObjCutPlane plane;
  Place(plane, 0.25f);
  const Snapshot before = Take();
  m_view.Clear();
  EXPECT_TRUE(CDocEditIf(m_doc.get()).CutByPlane(plane, TRUE));
  EXPECT_EQ(m_view.m_events,
            (Events{"draw off", "busy", "modified", "draw on", "hint 7 draft", "hint 8", "idle"}));
  EXPECT_EQ(ObjNames(), (std::vector<std::string>{"kept", "Cut-0", "Cut-1", "Cut-2", "Cut-3"}));
  // The pieces follow the one unselected object.
  EXPECT_EQ(Ins(), (std::vector<tagInsData>{{-1, 0}, {0, 1}, {-1, 2}}));
  EXPECT_EQ(Del(), (std::vector<int>{1, 2, 3, 4}));
  const Snapshot after = Take();
  Undo().Undo();
  EXPECT_EQ(Take(), before);
  Undo().Redo();
  EXPECT_EQ(Take(), after);

  // The library fails: no cell is left.
  Undo().Clear();
  SetOutsideLibraryFolder(FailingFolder("ostrel"));
  EXPECT_FALSE(CDocEditIf(m_doc.get()).CutByPlane(plane, TRUE));
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(Take(), after);
}
