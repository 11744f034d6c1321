// The curved-surface kit under the object manager: surfaces built from
// patches over the selected objects, their display buffers among the
// model's, and the size estimate of the dialog.

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "document/CurvedSurfaceKit.h"
#include "glview/VertexBufferCtrl.h"
#include "mesh/NurbsObject.h"

namespace {

class CurvedSurfaceKitTest : public CModelTest {
 protected:
  // A 10 x 10 grid of unit quads at z = x / 4, selected.
  C3DObject* AddSlope(const std::string& name) {
    C3DObject* obj = NewObject(name);
    std::vector<CVertex*> v;
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 10; ++j) v.push_back(obj->m_pVertices->AddNewVertex({float(j), float(i), j / 4.0f}));
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 10; ++j)
        obj->m_pFacets->AddFacet(v[i * 11 + j], v[i * 11 + j + 1], v[(i + 1) * 11 + j + 1], v[(i + 1) * 11 + j]);
    return obj;
  }
  void AddPatch(float x0, float x1, int divisions) {
    m_patches.Add(new tagPATCH(
        tagPATCH::FromPicked({x0, 1, x0 / 4}, {x1, 1, x1 / 4}, {x1, 9, x1 / 4}, {x0, 9, x0 / 4}, divisions)));
  }
  std::vector<IGLViewVertexBuffer*> Buffers(CGLViewVertexBufferCtrl& ctrl) { return {ctrl.Begin(), ctrl.End()}; }

  CPatchPtrArray m_patches;
};

}  // namespace

TEST_F(CurvedSurfaceKitTest, SurfacesFromPatchesOverTheSelection) {
  C3DObject* slope = AddSlope("slope");
  Model().Translate({0, 0, 1});  // frozen into the vertices while the surfaces exist
  AddPatch(1, 5, 2);
  AddPatch(5, 9, 3);
  CCurvedSurfaceKit kit(m_patches, m_prefs);
  ASSERT_TRUE(Model().CreateCurvedSurfaces(kit, 90.0f, 0.3f, 3));
  ASSERT_EQ(Model().GetCurvedSurfaceCount(), 2);
  const auto* first = dynamic_cast<const CNurbsObject*>(Model().GetCurvedSurfaces().front());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsSelected());
  EXPECT_EQ(first->m_pUNet->GetSize(), 7);
  EXPECT_EQ(first->m_pFacets->GetSize(), 36);
  // The surface lies on the moved slope.
  for (const CVertex* v : *first->m_pVertices) EXPECT_NEAR(v->z, v->x / 4 + 1, 1e-5);
  EXPECT_EQ(first->m_pFacets->GetAt(0)->colour, slope->GetFaceColor());

  // A patch without divisions cannot be fitted: FALSE, the surfaces made
  // before it stay.
  AddPatch(2, 3, 0);
  EXPECT_FALSE(Model().CreateCurvedSurfaces(kit, 90.0f, 0.3f, 0));
  EXPECT_EQ(Model().GetCurvedSurfaceCount(), 2);
  Model().RemoveCurvedSurfaces();
  EXPECT_FLOAT_EQ(slope->m_pVertices->GetAt(0)->z, 0.0f);

  int points = 0, bytes = 0;
  const float sizing[3] = {20, 90, 0.3f};
  Model().GetCurvedSurfaceInfo(kit, sizing, points, bytes, 0);
  EXPECT_EQ(points, 49 + 100);  // the patch without divisions needs nothing
  int previewBytes = 0;
  Model().GetCurvedSurfaceInfo(kit, sizing, points, previewBytes, 3);
  EXPECT_GT(previewBytes, bytes);
}

// The surfaces' buffers count as owned when orphans are swept, and leave
// the controller with their surfaces.
TEST_F(CurvedSurfaceKitTest, SurfaceBuffersLiveAndDieWithTheirSurfaces) {
  AddSlope("slope");
  AddPatch(1, 5, 2);
  CCurvedSurfaceKit kit(m_patches, m_prefs);
  ASSERT_TRUE(Model().CreateCurvedSurfaces(kit, 90.0f, 0.3f, 1));
  CGLViewVertexBufferCtrl ctrl;
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  EXPECT_EQ(ctrl.GetCount(), 1 + 14);  // the slope, 7 + 7 polylines
  Model().RemoveOrphanVertexBuffers(&ctrl);
  EXPECT_EQ(ctrl.GetCount(), 15);
  // Built again: the surface replaces its own buffers, the slope's old one
  // is an orphan.
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  EXPECT_EQ(ctrl.GetCount(), 16);
  Model().RemoveOrphanVertexBuffers(&ctrl);
  EXPECT_EQ(ctrl.GetCount(), 15);

  Model().RemoveCurvedSurfaces();
  EXPECT_EQ(Buffers(ctrl), std::vector<IGLViewVertexBuffer*>{Find("slope")->GetRenderBuffer()});

  ASSERT_TRUE(Model().CreateCurvedSurfaces(kit, 90.0f, 0.3f, 3));
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  Model().RemoveOrphanVertexBuffers(&ctrl);
  EXPECT_EQ(ctrl.GetCount(), 2);  // the slope and the tessellated surface
  Model().ReleaseVertexBuffers(&ctrl);
  EXPECT_EQ(ctrl.GetCount(), 0);
  EXPECT_EQ(Find("slope")->GetRenderBuffer(), nullptr);
}
