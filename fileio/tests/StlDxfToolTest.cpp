// Our STL and DXF checked by outside programs: admesh and assimp read our
// STL in both forms; ezdxf reads our DXF, and makes DXF files (R12 and
// R2000, LF and CR LF) that our reader must take as ezdxf sees them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <random>

#include "StlDxfFixtures.h"
#include "ToolFixtures.h"
#include "mesh/tests/MeshGen.h"

namespace {

const char* const kPython = "/usr/bin/python3";

std::string Checker() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return std::string(src != nullptr ? src : ".") + "/fileio/tests/dxf_checker.py";
}

using Face = std::vector<TVECTORD>;

// Faces as corner loops, each turned to begin at its least corner (its
// direction kept), the list sorted: independent of where a loop starts and
// of the order of the faces, but not of the order around the loop.
std::vector<Face> Canonical(std::vector<Face> faces) {
  auto less = [](const TVECTORD& a, const TVECTORD& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
  for (Face& f : faces) std::rotate(f.begin(), std::min_element(f.begin(), f.end(), less), f.end());
  std::sort(faces.begin(), faces.end(), [&](const Face& a, const Face& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less);
  });
  return faces;
}

void ExpectSameFaces(const std::vector<Face>& ours, const std::vector<Face>& theirs, const std::string& what) {
  auto a = Canonical(ours), b = Canonical(theirs);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << what << " face " << i;
    for (size_t k = 0; k < a[i].size(); ++k) {
      EXPECT_TRUE(Near(a[i][k].x, b[i][k].x) && Near(a[i][k].y, b[i][k].y) && Near(a[i][k].z, b[i][k].z))
          << what << " face " << i << " corner " << k;
    }
  }
}

// "FACE x y z x y z ..." lines.
std::vector<Face> ParseFaces(const std::string& text) {
  std::vector<Face> faces;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word != "FACE") continue;
    std::string rest;
    std::getline(in, rest);
    std::istringstream nums(rest);
    Face f;
    TVECTORD p;
    while (nums >> p.x >> p.y >> p.z) f.push_back(p);
    faces.push_back(f);
  }
  return faces;
}

class StlDxfToolTest : public CStlDxfTest {
 protected:
  // World corners of every facet (a triangle with three).
  static std::vector<Face> WorldFaces(const C3DObjManager& model) {
    std::vector<Face> faces;
    for (const C3DObject* o : model.GetObjList()) {
      for (const CFacet* f : *o->m_pFacets) {
        Face face;
        for (int i = 0; i < f->GetCount(); ++i) {
          TVECTOR p = CExport::WorldPosition(o, f->GetVertex(i));
          face.push_back({p.x, p.y, p.z});
        }
        faces.push_back(face);
      }
    }
    return faces;
  }

  CScratchDir m_scratch{"zv_stldxf"};
};

TEST_F(StlDxfToolTest, AdmeshAndAssimpReadOurStl) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  AddGrid(model, 12);
  // Bounds of the world corners and the triangle count.
  TVECTORD lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  int triangles = 0;
  for (const Face& f : WorldFaces(model)) {
    triangles += f.size() == 4 ? 2 : 1;
    for (const TVECTORD& p : f) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  for (int type : {CExportSTL::STL_TEXT, CExportSTL::STL_BINARY}) {
    const std::string path =
        m_scratch.Write(type == CExportSTL::STL_BINARY ? "ours_bin.stl" : "ours_text.stl", Export<CExportSTL>(model, type));
    const std::string form = type == CExportSTL::STL_BINARY ? "binary" : "text";

    auto [admesh, admeshStatus] = RunCommand("admesh -c " + Quote(path));
    ASSERT_EQ(admeshStatus, 0) << admesh;
    EXPECT_NE(admesh.find(type == CExportSTL::STL_BINARY ? "Binary STL file" : "ASCII STL file"), std::string::npos)
        << admesh;
    EXPECT_EQ(NumberAfter(admesh, "Number of facets                 :"), triangles) << form;
    const char* axes[3] = {"X", "Y", "Z"};
    const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(Near(NumberAfter(admesh, std::string("Min ") + axes[k] + " ="), los[k])) << form << axes[k];
      EXPECT_TRUE(Near(NumberAfter(admesh, std::string("Max ") + axes[k] + " ="), his[k])) << form << axes[k];
    }

    auto [assimp, assimpStatus] = RunCommand("assimp info " + Quote(path));
    ASSERT_EQ(assimpStatus, 0) << assimp;
    EXPECT_EQ(NumberAfter(assimp, "Faces:"), triangles) << form;
    const TVECTORD low = PointAfter(assimp, "Minimum point");
    const TVECTORD high = PointAfter(assimp, "Maximum point");
    EXPECT_TRUE(Near(low.x, lo.x) && Near(low.y, lo.y) && Near(low.z, lo.z)) << form;
    EXPECT_TRUE(Near(high.x, hi.x) && Near(high.y, hi.y) && Near(high.z, hi.z)) << form;
  }
}

TEST_F(StlDxfToolTest, EzdxfReadsOur3DFaces) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  AddGrid(model, 6);
  const std::string path = m_scratch.Write("ours.dxf", Export<CExportDXF>(model));
  auto [out, status] = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " read " + Quote(path));
  ASSERT_EQ(status, 0) << out;
  std::vector<Face> theirs = ParseFaces(out);
  // ezdxf gives four corners; a triangle repeats its third.
  std::vector<Face> ours = WorldFaces(model);
  for (Face& f : ours) {
    if (f.size() == 3) f.push_back(f[2]);
  }
  ASSERT_EQ(theirs.size(), ours.size());
  // In file order, corner by corner.
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(theirs[i].size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(theirs[i][k].x, ours[i][k].x, 1e-6 * std::max(1.0, std::fabs(ours[i][k].x)));
      EXPECT_NEAR(theirs[i][k].y, ours[i][k].y, 1e-6 * std::max(1.0, std::fabs(ours[i][k].y)));
      EXPECT_NEAR(theirs[i][k].z, ours[i][k].z, 1e-6 * std::max(1.0, std::fabs(ours[i][k].z)));
    }
  }
}

TEST_F(StlDxfToolTest, WeReadWhatEzdxfSeesInItsFilesAndInOthers) {
  auto [made, status] = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " make " + Quote(m_scratch.Path()));
  ASSERT_EQ(status, 0) << made;
  std::vector<std::string> files;
  for (const char* name :
       {"gen_r12_lf.dxf", "gen_r12_crlf.dxf", "gen_r2000_lf.dxf", "gen_r2000_crlf.dxf", "gen_r12_2d_lf.dxf"})
    files.push_back(m_scratch.Path() + "/" + name);
  for (const std::string& file : TestDataFiles("dxf", ".dxf")) files.push_back(file);
  ASSERT_GE(files.size(), 9u);
  for (const std::string& file : files) {
    auto [expect, expectStatus] = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " expect " + Quote(file));
    ASSERT_EQ(expectStatus, 0) << expect;
    C3DObjManager model;
    m_messages.m_entries.clear();
    const std::vector<Face> theirs = ParseFaces(expect);
    // A file without faces says so, and is no success.
    EXPECT_EQ(ImportFile<CImportDXF>(model, file), !theirs.empty()) << file;
    ExpectSameFaces(WorldFaces(model), theirs, file);
    // What was left out is told as the other reader counts it.
    const size_t left = expect.find("LEFT ");
    ASSERT_NE(left, std::string::npos) << expect;
    int inBlocks = 0, inMeshes = 0, degenerate = 0;
    ASSERT_EQ(std::sscanf(expect.c_str() + left, "LEFT %d %d %d", &inBlocks, &inMeshes, &degenerate), 3);
    std::vector<std::string> told;
    if (inBlocks + inMeshes > 0)
      told.push_back(FormatC("Faces of %s that were not read: %d. In blocks after the first: %d; in polyface or "
                             "polygon meshes: %d.",
                             file.c_str(), inBlocks + inMeshes, inBlocks, inMeshes));
    if (degenerate > 0)
      told.push_back(FormatC("Facets of %s left out because their corners lie on fewer than three distinct points: %d.",
                             file.c_str(), degenerate));
    if (theirs.empty() && inBlocks + inMeshes + degenerate == 0)
      told.push_back("No 3DFACE or SOLID was found in " + file + ". Nothing was added.");
    else if (theirs.empty())
      told.push_back(FormatC("No facet and no point %s. Nothing was added.",
                             degenerate > 0 ? ("of " + file + " could be kept").c_str()
                                            : ("could be read from " + file).c_str()));
    std::vector<std::string> ours;
    for (const auto& m : m_messages.m_entries) ours.push_back(m.text);
    EXPECT_EQ(ours, told) << file;
  }
}

// STL files as other writers make them, read as admesh and assimp read
// them: a nameless solid ("solid" alone), a nameless solid followed by a
// named one (assimp; admesh takes one solid a file), and a text file cut
// inside its last facet (admesh), and files whose keyword lines are damaged
// (admesh reads by position, assimp by keyword). A binary file with a line end after its
// last triangle, which neither takes, must give what both read from the
// same file without that byte.
TEST_F(StlDxfToolTest, StlFilesOfOtherWritersReadAsOtherReadersReadThem) {
  auto facets = [](int first, int count) {
    std::string s;
    for (int i = first; i < first + count; ++i)
      s += FormatC(
          "facet normal 0 0 1\nouter loop\nvertex %d 0 %d\nvertex %d 0 %d\nvertex %d 1 %d\nendloop\nendfacet\n", i,
          i % 7, i + 1, i % 5, i, i % 3);
    return s;
  };
  const std::string cutFacet = "facet normal 0 0 1\nouter loop\nvertex 90 0 0\nvertex 91 0 0\n";
  // The 11th facet's line `word` turned into other letters.
  auto damaged = [&](const std::string& word, const std::string& by) {
    std::string s = "solid part\n" + facets(0, 40) + "endsolid part\n";
    size_t at = 0;
    for (int n = 0; n < 11; ++n) at = s.find(word, at) + (n < 10 ? 1 : 0);
    return s.replace(at, word.size(), by);
  };
  const struct {
    const char* name;
    std::string text;
    int facets;
    bool admesh, assimp;
  } cases[] = {
      {"nameless.stl", "solid\n" + facets(0, 40) + "endsolid\n", 40, true, true},
      {"nameless_named.stl", "solid\n" + facets(0, 40) + "endsolid\nsolid part\n" + facets(50, 30) + "endsolid part\n",
       70, false, true},
      {"cut.stl", "solid part\n" + facets(0, 40) + cutFacet, 40, true, false},
      // Keyword lines damaged: every facet's corners can still be read.
      {"damaged_facet.stl", damaged("facet normal", "faxyt normal"), 40, true, false},
      {"damaged_loop.stl", damaged("outer loop", "ouqer loop"), 40, true, true},
      {"damaged_endloop.stl", damaged("endloop", "enzloop"), 40, true, true},
  };
  for (const auto& c : cases) {
    const std::string path = m_scratch.Write(c.name, c.text);
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(ImportFile<CImportSTL>(model, path)) << c.name;
    EXPECT_EQ(TotalFacets(model), c.facets) << c.name;
    if (c.admesh) {
      auto [out, status] = RunCommand("admesh -c " + Quote(path));
      ASSERT_EQ(status, 0) << out;
      EXPECT_EQ(NumberAfter(out, "Number of facets                 :"), TotalFacets(model)) << c.name;
    }
    if (c.assimp) {
      auto [out, status] = RunCommand("assimp info " + Quote(path));
      ASSERT_EQ(status, 0) << out;
      EXPECT_EQ(NumberAfter(out, "Faces:"), TotalFacets(model)) << c.name;
    }
  }

  C3DObjManager grid;
  AddGrid(grid, 9);
  const std::string binary = Export<CExportSTL>(grid, CExportSTL::STL_BINARY);
  ASSERT_EQ(binary.substr(0, 6), "solid ");
  const std::string exact = m_scratch.Write("exact.stl", binary);
  const std::string trailing = m_scratch.Write("trailing.stl", binary + "\n");
  C3DObjManager model;
  m_messages.m_entries.clear();
  ASSERT_TRUE(ImportFile<CImportSTL>(model, trailing));
  EXPECT_EQ(m_messages.m_entries.size(), 1u);
  auto [admesh, admeshStatus] = RunCommand("admesh -c " + Quote(exact));
  ASSERT_EQ(admeshStatus, 0) << admesh;
  EXPECT_EQ(NumberAfter(admesh, "Number of facets                 :"), TotalFacets(model));
  auto [assimp, assimpStatus] = RunCommand("assimp info " + Quote(exact));
  ASSERT_EQ(assimpStatus, 0) << assimp;
  EXPECT_EQ(NumberAfter(assimp, "Faces:"), TotalFacets(model));
  // Both refuse the file with the byte, so the count above is no echo of
  // what they would say of it.
  EXPECT_NE(RunCommand("admesh -c " + Quote(trailing)).second, 0);
}

// A DXF cut right after a face keeps the faces before the cut: the faces
// ezdxf sees in the same text closed by ENDSEC and EOF.
TEST_F(StlDxfToolTest, ACutDxfKeepsTheFacesEzdxfSeesBeforeTheCut) {
  auto [made, status] = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " make " + Quote(m_scratch.Path()));
  ASSERT_EQ(status, 0) << made;
  const std::string kNoEof =
      " ends before its \"EOF\" group and may be incomplete. The faces read up to its end were kept.";
  int cuts = 0;
  for (const char* name : {"gen_r12_lf.dxf", "gen_r2000_crlf.dxf"}) {
    std::ifstream in(m_scratch.Path() + "/" + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const size_t entities = text.find("ENTITIES");
    ASSERT_NE(entities, std::string::npos) << name;
    // Cut where the entity after each 3DFACE or SOLID begins.
    for (const std::string kind : {"3DFACE", "SOLID"}) {
      for (size_t at = text.find(eol + kind + eol, entities); at != std::string::npos;
           at = text.find(eol + kind + eol, at + 1)) {
        const size_t cut = text.find(eol + "  0" + eol, at + 1) + eol.size();
        const std::string prefix = text.substr(0, cut);
        const std::string ours = m_scratch.Write("cut.dxf", prefix);
        const std::string closed =
            m_scratch.Write("closed.dxf", prefix + "  0" + eol + "ENDSEC" + eol + "  0" + eol + "EOF" + eol);
        auto [expect, expectStatus] =
            RunCommand(std::string(kPython) + " " + Quote(Checker()) + " expect " + Quote(closed));
        ASSERT_EQ(expectStatus, 0) << expect;
        C3DObjManager model;
        m_messages.m_entries.clear();
        ASSERT_TRUE(ImportFile<CImportDXF>(model, ours)) << name << " " << cut;
        ExpectSameFaces(WorldFaces(model), ParseFaces(expect), std::string(name) + " cut at " + std::to_string(cut));
        ASSERT_FALSE(m_messages.m_entries.empty());
        EXPECT_EQ(m_messages.m_entries[0].text, ours + kNoEof);
        // Then at most the count of the block's and meshes' faces passed over.
        EXPECT_LE(m_messages.m_entries.size(), 2u);
        if (m_messages.m_entries.size() == 2) {
          const std::string& text = m_messages.m_entries[1].text;
          EXPECT_EQ(text.rfind("Faces of " + ours + " that were not read: ", 0), 0u) << text;
          EXPECT_NE(text.find(". In blocks after the first: 1;"), std::string::npos) << text;
        }
        ++cuts;
      }
    }
  }
  EXPECT_GE(cuts, 8);
}

}  // namespace

// admesh's own orientation check ("Facets reversed" when it makes the
// normals agree) sees a closed mesh with scattered flipped facets, and sees
// nothing to reverse once our propagation has run from one facet.
TEST_F(StlDxfToolTest, AdmeshFindsNoReversedFacetAfterPropagation) {
  C3DObjManager model;
  C3DObject* obj = NewObject(model, "sphere");
  const GenMesh sphere = MakeUVSphere(24, 48).Triangulated();
  for (int i = 0; i < sphere.VertexCount(); ++i)
    obj->m_pVertices->AddNewVertex({sphere.xyz[3 * i], sphere.xyz[3 * i + 1], sphere.xyz[3 * i + 2]});
  for (size_t i = 0; i < sphere.corners.size(); i += 4) {
    CVertexPtrArray& v = *obj->m_pVertices;
    obj->m_pFacets->AddFacet(v[int(sphere.corners[i])], v[int(sphere.corners[i + 1])], v[int(sphere.corners[i + 2])],
                             nullptr);
  }
  std::mt19937 rng(11);
  int flipped = 0;
  for (int i = 1; i < obj->m_pFacets->GetSize(); ++i) {
    if (rng() % 7 == 0) {
      (*obj->m_pFacets)[i]->Reverse();
      ++flipped;
    }
  }
  ASSERT_GT(flipped, 50);

  auto reversedByAdmesh = [&](const std::string& name) {
    const std::string path = m_scratch.Write(name, Export<CExportSTL>(model, CExportSTL::STL_BINARY));
    auto [out, status] = RunCommand("admesh -e -d " + Quote(path));
    EXPECT_EQ(status, 0) << out;
    return NumberAfter(out, "Facets reversed       :");
  };
  EXPECT_GT(reversedByAdmesh("flipped.stl"), 0);
  obj->PropagateOrientation((*obj->m_pFacets)[0]);
  EXPECT_EQ(reversedByAdmesh("propagated.stl"), 0);
}
