// Cut pieces as a user gets them (the model's cut through the real
// library), written as STL by our exporter and checked by admesh: each
// piece closed, consistently turned, in the expected number of parts and
// of the expected volume. Likewise the solid re-polygonized from the
// points of a real part.
#include <cstdio>
#include <fstream>

#include "MeshChecks.h"
#include "document/OutsideLibraries.h"
#include "document/tests/ModelFixtures.h"
#include "fileio/PointCloudFile.h"
#include "fileio/Stl.h"
#include "platform/testsupport/TestData.h"
#include "platform/tests/RunCommand.h"

namespace {

double NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// The first and second column (original, final) after `key`.
std::pair<double, double> ColumnsAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return {NAN, NAN};
  char* end = nullptr;
  const double a = std::strtod(text.c_str() + at + key.size(), &end);
  return {a, std::strtod(end, nullptr)};
}

class CutToolTest : public CModelTest {
 protected:
  void SetUp() override {
    CModelTest::SetUp();
    SetOutsideLibraryFolder(LibraryPath(""));
  }
  void TearDown() override {
    SetOutsideLibraryFolder("");
    CModelTest::TearDown();
  }

  C3DObject* AddMesh(const std::string& name, const CExchangeMesh& mesh) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      WriteObjectExchange(ar, mesh);
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    C3DObject* obj = NewObject(name);
    obj->ReadObjectExchange(ar, m_prefs);
    return obj;
  }

  // admesh's report on the selected objects written as binary STL.
  std::string Admesh(const std::string& name) {
    CExportSTL writer;
    tagEXPORT_OPTION option;
    option.title = name;
    option.appName = "Zelvane";
    option.stlType = CExportSTL::STL_BINARY;
    option.selectedOnly = TRUE;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(writer.Export(ar, &Model(), option));
    ar.Close();
    const std::string path = m_base + "/" + name + ".stl";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Data().data()), static_cast<std::streamsize>(file.Data().size()));
    auto [out, status] = RunCommand("admesh '" + path + "'");
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

}  // namespace

TEST_F(CutToolTest, AdmeshFindsEachFilledPieceClosedAndOfItsVolume) {
  struct Piece {
    int parts;
    double volume;
  };
  struct Case {
    const char* name;
    CExchangeMesh object;
    TVECTOR point, normal;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"tube", VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 3), Box(1, 1, 0, 2, 2, 3))), {0, 0, 1.5f}, {0, 0, 1}, {{1, 12}, {1, 12}}},
      {"tilted", VoxelMesh(Box(0, 0, 0, 2, 2, 2)), {1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}, {{1, 4}, {1, 4}}},
      {"along edges", VoxelMesh(Box(0, 0, 0, 2, 2, 2)), {2, 0, 0}, {0.70710677f, 0.70710677f, 0}, {{1, 4}, {1, 4}}},
      {"ring and bar", VoxelMesh(Plus(Minus(Box(0, 0, 0, 5, 5, 2), Box(1, 1, 0, 4, 4, 2)), Box(2, 2, 0, 3, 3, 2))),
       {0, 0, 1.25f}, {0, 0, 1}, {{2, 17 * 0.75}, {2, 17 * 1.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->DeleteContents();
    AddMesh(c.name, c.object);
    COstrelIf ostrel;
    ASSERT_TRUE(ostrel.Bind(COstrelIf::cut));
    CDetachedObjects pieces;
    ASSERT_EQ(Model().CutByPlane(ostrel, c.point, c.normal, TRUE, m_prefs, pieces), static_cast<int>(c.pieces.size()));
    ASSERT_TRUE(Model().LoadCutResult(pieces));
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      SCOPED_TRACE(i);
      Model().SelectAllObjs(FALSE);
      Model().SelectObjAt(static_cast<int>(i), TRUE);
      const std::string report = Admesh(std::string(c.name) + std::to_string(i));
      EXPECT_EQ(ColumnsAfter(report, "Total disconnected facets        :").first, 0) << report;
      for (const char* key : {"Degenerate facets     :", "Edges fixed           :", "Facets removed        :",
                              "Facets added          :", "Facets reversed       :", "Backwards edges       :"})
        EXPECT_EQ(NumberAfter(report, key), 0) << key << "\n" << report;
      EXPECT_EQ(NumberAfter(report, "Number of parts       :"), c.pieces[i].parts) << report;
      EXPECT_NEAR(NumberAfter(report, "Volume   :"), c.pieces[i].volume, 1e-4 * c.pieces[i].volume) << report;
    }
  }
}

// The points of a 20 mm calibration cube written by another program,
// exported as a point cloud and read back as a user does, re-polygonized
// along z into a solid: one closed part as wide and deep as the cube (its
// points gather in the embossed letters, and the surface had shrunk to a
// triangle of 1.7 x 1.3 mm among them).
TEST_F(CutToolTest, ThePointsOfARealCubeMakeASolidAsWideAsTheCube) {
  const std::string stl = FindTestData("stl/20mm-xyz-cube.stl");
  ASSERT_FALSE(stl.empty());
  {
    CFile file(stl, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CImportSTL reader(m_prefs);
    tagIMPORT_OPTION option;
    ASSERT_TRUE(reader.Import(ar, &Model(), option));
  }
  CMemFile cloud;
  {
    CArchive ar(&cloud, CArchive::store);
    CExportPG writer;
    tagEXPORT_OPTION option;
    option.appName = "Zelvane";
    ASSERT_TRUE(writer.Export(ar, &Model(), option));
    ar.Close();
  }
  m_doc->DeleteContents();
  cloud.SeekToBegin();
  {
    CArchive ar(&cloud, CArchive::load);
    CImportPG reader(m_prefs);
    tagIMPORT_OPTION option;
    ASSERT_TRUE(reader.Import(ar, &Model(), option));
  }
  ASSERT_EQ(Model().GetObjCount(), 1);
  EXPECT_EQ(Model().GetObjAt(0)->m_pVertices->GetSize(), 132);
  Model().SelectAllObjs(TRUE);
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  tagPOLYMESH_OPTION option = kDefaultPolyMeshOption;
  option.makeSolid = 1;
  ASSERT_TRUE(Model().Repolygonize(drunel, option, m_prefs));
  const std::string report = Admesh("repolygonized cube");
  EXPECT_EQ(ColumnsAfter(report, "Total disconnected facets        :").first, 0) << report;
  EXPECT_EQ(NumberAfter(report, "Backwards edges       :"), 0) << report;
  EXPECT_EQ(NumberAfter(report, "Number of parts       :"), 1) << report;
  EXPECT_GT(NumberAfter(report, "Max X =") - NumberAfter(report, "Min X ="), 15) << report;
  EXPECT_GT(NumberAfter(report, "Max Y =") - NumberAfter(report, "Min Y ="), 15) << report;
  EXPECT_GT(NumberAfter(report, "Volume   :"), 0) << report;
}
