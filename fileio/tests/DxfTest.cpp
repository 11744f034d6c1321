// DXF: the exact bytes the writer produces, the group reader, the reader on
// real files of other programs and on crafted ones, and failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "StlDxfFixtures.h"
#include "mesh/3DObject.h"
#include "platform/StringTable.h"

namespace {

class DxfTest : public CStlDxfTest {};

// --- DXF: writer -----------------------------------------------------------------------

TEST_F(DxfTest, WriterBytes) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  const std::string text = Export<CExportDXF>(model);
  auto corner = [](int i, const char* x, const char* y, const char* z) {
    return FormatC("1%d\r\n%s\r\n2%d\r\n%s\r\n3%d\r\n%s\r\n", i, x, i, y, i, z);
  };
  const std::string expected =
      "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
      "0\r\n3DFACE\r\n8\r\ntq\r\n" +
      corner(0, "0.000000", "0.000000", "0.000000") + corner(1, "1.000000", "0.000000", "0.000000") +
      corner(2, "0.000000", "1.000000", "0.000000") + corner(3, "0.000000", "1.000000", "0.000000") +
      "0\r\n3DFACE\r\n8\r\ntq\r\n" + corner(0, "1.000000", "0.000000", "0.000000") +
      corner(1, "2.000000", "0.000000", "0.500000") + corner(2, "2.000000", "1.000000", "0.500000") +
      corner(3, "1.000000", "1.000000", "0.000000") + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(DxfTest, TextWritersIgnoreTheLocale) {
  C3DObjManager model;
  C3DObject* o = AddTriangleAndQuad(model);
  o->m_matrix.SetTranslate({0.25f, -1.5f, 1e6f});
  const std::string dxf = Export<CExportDXF>(model);
  const std::string stl = Export<CExportSTL>(model, CExportSTL::STL_TEXT);
  CCommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  ASSERT_EQ(FormatC("%s", "x"), "x");
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");  // the locale really is active
  EXPECT_EQ(Export<CExportDXF>(model), dxf);
  EXPECT_EQ(Export<CExportSTL>(model, CExportSTL::STL_TEXT), stl);
  EXPECT_EQ(dxf.find(','), std::string::npos);
  EXPECT_NE(dxf.find("1000000.000000"), std::string::npos);
}

TEST_F(DxfTest, RoundTrip) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  C3DObjManager back;
  ASSERT_TRUE(Import<CImportDXF>(back, Export<CExportDXF>(model)));
  ASSERT_EQ(back.GetObjCount(), 1);
  EXPECT_EQ(FacetCorners(back.GetObjAt(0)), Fixture());
  EXPECT_EQ(back.GetObjAt(0)->m_pVertices->GetSize(), 6);
  EXPECT_EQ(back.GetObjAt(0)->GetFaceColor(), kFace);
}

// --- DXF: groups --------------------------------------------------------------------------

TEST(DxfGroups, TypeTable) {
  struct Case {
    int code;
    DXFTYPE type;
  } cases[] = {{0, DXF_TEXT},         {2, DXF_TEXT},       {9, DXF_TEXT},     {10, DXF_REAL},
               {59, DXF_REAL},        {60, DXF_INTEGER},   {79, DXF_INTEGER}, {80, DXF_OTHER},
               {90, DXF_INTEGER},     {100, DXF_TEXT},     {106, DXF_OTHER},  {140, DXF_REAL},
               {148, DXF_OTHER},      {170, DXF_INTEGER},  {179, DXF_OTHER},  {210, DXF_REAL},
               {240, DXF_OTHER},      {276, DXF_INTEGER},  {279, DXF_INTEGER}, {290, DXF_OTHER},
               {300, DXF_TEXT},       {310, DXF_BINARY},   {320, DXF_TEXT},   {370, DXF_OTHER},
               {999, DXF_COMMENT},    {1000, DXF_TEXT},    {1010, DXF_REAL},  {1071, DXF_INTEGER},
               {1072, DXF_OTHER},     {5000, DXF_OTHER},   {-1, DXF_OTHER},   {-5, DXF_OTHER}};
  for (const Case& c : cases) EXPECT_EQ(GetDxfGroupType(c.code), c.type) << c.code;
}

class DxfGroupReading : public CStlDxfTest {
 protected:
  // Reads every group of `text` up to the EOF group.
  std::vector<tagDXF_GROUP> Groups(const std::string& text) {
    CMemFile file(Bytes(text));
    CArchive ar(&file, CArchive::load);
    CImportDXF reader(m_prefs);
    reader.BeginReading(ar);
    std::vector<tagDXF_GROUP> out;
    tagDXF_GROUP g;
    while (reader.ReadGroup(ar, g)) out.push_back(g);
    EXPECT_FALSE(reader.ReadGroup(ar, g));  // nothing after the end marker
    return out;
  }
};

TEST_F(DxfGroupReading, LineEndsEmptyValuesAndLongValues) {
  const std::string longValue(300, 'v');
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    auto join = [&](std::initializer_list<std::string> lines) {
      std::string s;
      for (const std::string& l : lines) s += l + eol;
      return s;
    };
    const std::string text = join({"  0", "SECTION", "  2", "", " 10", "1.5", "70", "  -12", "1", longValue, "8",
                                   "  lay\ter 1  ", "0", "EOF"});
    const auto g = Groups(text);
    ASSERT_EQ(g.size(), 6u) << static_cast<int>(eol[0]) << eol[1];
    EXPECT_TRUE(g[0].Is(0, "SECTION"));
    EXPECT_TRUE(g[1].Is(2, ""));  // an empty value line stays empty
    EXPECT_EQ(g[2].type, DXF_REAL);
    EXPECT_EQ(g[2].real, 1.5f);
    EXPECT_EQ(g[3].integer, -12);
    EXPECT_EQ(std::string(g[4].text), longValue.substr(0, 255));
    // The rest of the long line is not taken for the next code.
    EXPECT_TRUE(g[5].Is(8, "layer 1  ")) << g[5].text;
  }
}

// --- DXF: reader ---------------------------------------------------------------------------

std::string Dxf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::string Face(const char* kind, std::initializer_list<std::pair<int, double>> groups) {
  std::string s = std::string("0\n") + kind + "\n8\nlayer\n";
  for (auto [code, value] : groups) s += FormatC("%d\n%g\n", code, value);
  return s;
}

const std::string kTriangle = Face("3DFACE", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 0}, {22, 1},
                                              {32, 0}, {13, 0}, {23, 1}, {33, 0}});
const std::string kFarQuad = Face("SOLID", {{10, 5}, {20, 5}, {30, 0}, {11, 6}, {21, 5}, {31, 0}, {12, 5}, {22, 6},
                                            {32, 0}, {13, 6}, {23, 6}, {33, 0}});
const std::string kPolyline2D =
    Dxf({"0", "POLYLINE", "8", "0", "66", "1", "70", "1", "0", "VERTEX", "8", "0", "10", "0", "20", "0", "0", "VERTEX",
         "8", "0", "10", "1", "20", "0", "0", "SEQEND"});
const std::string kPolyface =
    Dxf({"0", "POLYLINE", "8", "0", "66", "1", "70", "64", "0", "VERTEX", "10", "0", "20", "0", "30", "0", "70", "192",
         "0", "VERTEX", "70", "128", "71", "1", "72", "2", "73", "3", "0", "SEQEND"});

std::string Entities(const std::string& body) { return Dxf({"0", "SECTION", "2", "ENTITIES"}) + body + "0\nENDSEC\n"; }

std::string Block(const std::string& name, const std::string& body) {
  return Dxf({"0", "BLOCK", "8", "0", "2", name, "70", "0", "10", "0", "20", "0", "30", "0", "3", name}) + body +
         Dxf({"0", "ENDBLK", "8", "0"});
}

TEST_F(DxfTest, ReaderCases) {
  const std::string eof = "0\nEOF\n";
  const std::string header = Dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "0", "ENDSEC"});
  const std::vector<std::string> noFaces = {"No 3DFACE or SOLID was found in an unnamed file. Nothing was added."};
  const std::string nothing = "No facet and no point could be read from an unnamed file. Nothing was added.";
  const std::string degenerate =
      "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 1.";
  const std::string nothingKept = "No facet and no point of an unnamed file could be kept. Nothing was added.";
  // The faces of the blocks after the first are counted whether or not an
  // insert places them (and a layout's block is one of them): the word
  // says no more than where they lie.
  auto notRead = [](int all, int inBlocks, int inMeshes) {
    return FormatC("Faces of an unnamed file that were not read: %d. In blocks after the first: %d; in polyface or "
                   "polygon meshes: %d.",
                   all, inBlocks, inMeshes);
  };
  auto mesh = [](int flags, int m, int n) {
    return Dxf({"0", "POLYLINE", "8", "0", "66", "1", "70", std::to_string(flags), "71", std::to_string(m), "72",
                std::to_string(n), "0", "VERTEX", "10", "0", "20", "0", "30", "0", "70", "64", "0", "SEQEND"});
  };
  const std::string blocks = Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("*Model_Space", "") +
                             Block("B", kTriangle + kFarQuad) + Block("C", kTriangle) + "0\nENDSEC\n";
  struct Case {
    const char* what;
    std::string text;
    BOOL ok;
    int facets;  // -1: no object
    int vertices;
    std::vector<std::string> messages;  // what the user is told
  } cases[] = {
      {"triangle and solid", header + Entities(kTriangle + kFarQuad) + eof, TRUE, 2, 7, {}},
      {"corners 10-12 only",
       Entities(Face("3DFACE", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 0}, {22, 1}, {32, 0}})) + eof,
       TRUE, 1, 3, {}},
      // A corner without its z group lies at z = 0; so do those of a 2D
      // drawing, which gives none.
      {"corner without z", Entities(Face("3DFACE", {{10, 0}, {20, 0}, {30, 5}, {11, 1}, {21, 0}, {12, 0}, {22, 1},
                                                    {32, 5}, {13, 1}, {23, 1}, {33, 5}})) + eof,
       TRUE, 1, 4, {}},
      {"2D faces", Entities(Face("3DFACE", {{10, 0}, {20, 0}, {11, 1}, {21, 0}, {12, 1}, {22, 1}, {13, 0}, {23, 1}}) +
                            Face("SOLID", {{10, 5}, {20, 5}, {11, 6}, {21, 5}, {12, 5}, {22, 6}, {13, 5}, {23, 6}})) +
                       eof,  // the SOLID a triangle
       TRUE, 2, 7, {}},
      {"two distinct corners", Entities(Face("3DFACE", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 1},
                                                        {22, 0}, {32, 0}})) + eof,
       FALSE, -1, 0, {degenerate, nothingKept}},
      // Corners a hundred-thousandth apart are distinct corners.
      {"tiny face", Entities(Face("3DFACE", {{10, 0}, {20, 0}, {30, 0}, {11, 1e-5}, {21, 0}, {31, 0}, {12, 0},
                                            {22, 1e-5}, {32, 0}})) + eof,
       TRUE, 1, 3, {}},
      {"faces share an edge",
       Entities(kTriangle + Face("3DFACE", {{10, 1}, {20, 0}, {30, 0}, {11, 1}, {21, 1}, {31, 0}, {12, 0}, {22, 1},
                                            {32, 0}})) + eof,
       TRUE, 2, 4, {}},
      // A face with a number beyond the float range is left out, and the
      // user is told.
      {"corner beyond the float range",
       Entities(kTriangle + Face("3DFACE", {{10, 1}, {20, 0}, {30, 1e39}, {11, 1}, {21, 1}, {31, 0}, {12, 0},
                                            {22, 1}, {32, 0}})) + eof,
       TRUE, 1, 3, {"Faces of an unnamed file left out because their coordinates are not finite numbers: 1."}},
      {"2D polyline passed over", Entities(kPolyline2D + kTriangle) + eof, TRUE, 1, 3, {}},
      // The faces of meshes are not read, but counted for the user.
      {"polyface passed over", Entities(kPolyface + kTriangle) + eof, TRUE, 1, 3, {notRead(1, 0, 1)}},
      {"polygon meshes passed over", Entities(mesh(16, 3, 4) + kTriangle + mesh(17 | 32, 3, 4)) + eof, TRUE, 1, 3,
       {notRead(18, 0, 18)}},
      {"face, polyface and inserted block",
       Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("*Model_Space", "") + Block("B", kFarQuad) + "0\nENDSEC\n" +
           Entities(kTriangle + kPolyface + Dxf({"0", "INSERT", "8", "0", "2", "B"})) + eof,
       TRUE, 1, 3, {notRead(2, 1, 1)}},
      {"empty entity before ENDSEC", Entities("0\n3DFACE\n") + eof, FALSE, -1, 0, {degenerate, nothingKept}},
      {"first block only", Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("A", kTriangle) + Block("B", kFarQuad) +
                               "0\nENDSEC\n" + Entities(Dxf({"0", "INSERT", "8", "0", "2", "B"})) + eof,
       TRUE, 1, 3, {notRead(1, 1, 0)}},
      // No face at all: no object, and a word.
      {"2D polyline only", Entities(kPolyline2D) + eof, FALSE, -1, 0, noFaces},
      {"insert only", Entities(Dxf({"0", "INSERT", "8", "0", "2", "B"})) + eof, FALSE, -1, 0, noFaces},
      {"no sections", eof, FALSE, -1, 0, noFaces},
      // Faces only in the blocks after the first, which are not read: the
      // word says where they are, and how many.
      {"faces in inserted blocks", blocks + Entities(Dxf({"0", "INSERT", "8", "0", "2", "B"})) + eof, FALSE, -1, 0,
       {notRead(3, 3, 0), nothing}},
      {"faces in blocks and in the entities", blocks + Entities(kTriangle) + eof, TRUE, 1, 3, {notRead(3, 3, 0)}},
      {"faces in a block no insert places and in a layout's",
       Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("*Model_Space", "") + Block("*Paper_Space", kTriangle) +
           Block("Unused", kFarQuad) + "0\nENDSEC\n" + Entities(kTriangle) + eof,
       TRUE, 1, 3, {notRead(2, 2, 0)}},
      // The end group ends the reading wherever it comes; what was read
      // before it stays, a face it cuts short too.
      {"EOF before ENDSEC", Dxf({"0", "SECTION", "2", "ENTITIES"}) + kTriangle + eof, TRUE, 1, 3, {}},
      {"EOF inside a face",
       Dxf({"0", "SECTION", "2", "ENTITIES"}) + kTriangle +
           Face("3DFACE", {{10, 1}, {20, 0}, {30, 0}, {11, 1}, {21, 1}, {31, 0}, {12, 0}, {22, 1}, {32, 0}, {13, 5}}) +
           eof,
       TRUE, 2, 4, {}},
      {"EOF after a block and a section without a name",
       Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("A", kTriangle) + "0\nENDSEC\n0\nSECTION\n" + eof, TRUE, 1, 3, {}},
      {"EOF before a section's name", "0\nSECTION\n" + eof, FALSE, -1, 0, noFaces},
      // A UTF-8 byte-order mark before the first group is passed over.
      {"byte-order mark", "\xEF\xBB\xBF" + Entities(kTriangle) + eof, TRUE, 1, 3, {}},
  };
  for (const Case& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_EQ(Import<CImportDXF>(model, c.text), c.ok) << c.what;
    EXPECT_EQ(model.GetObjCount(), c.facets < 0 ? 0 : 1) << c.what;
    if (c.facets >= 0 && model.GetObjCount() == 1) {
      EXPECT_EQ(TotalFacets(model), c.facets) << c.what;
      EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetSize(), c.vertices) << c.what;
    }
    EXPECT_EQ(Texts(m_messages), c.messages) << c.what;
  }
}

// A SOLID lists its corners in the order of a Z; its outline runs 1, 2, 4,
// 3. A 3DFACE lists them around its outline.
TEST_F(DxfTest, SolidCornersMakeItsOutline) {
  const auto corners = std::initializer_list<std::pair<int, double>>{
      {10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 0}, {22, 1}, {32, 0}, {13, 1}, {23, 1}, {33, 0}};
  const struct {
    const char* kind;
    std::vector<std::pair<float, float>> outline;
  } cases[] = {{"SOLID", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {"3DFACE", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}};
  for (const auto& c : cases) {
    C3DObjManager model;
    ASSERT_TRUE(Import<CImportDXF>(model, Entities(Face(c.kind, corners)) + "0\nEOF\n")) << c.kind;
    ASSERT_EQ(TotalFacets(model), 1) << c.kind;
    const CFacet* f = (*model.GetObjAt(0)->m_pFacets)[0];
    ASSERT_EQ(f->GetCount(), 4) << c.kind;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(f->GetVertex(i)->x, c.outline[static_cast<size_t>(i)].first) << c.kind << i;
      EXPECT_EQ(f->GetVertex(i)->y, c.outline[static_cast<size_t>(i)].second) << c.kind << i;
    }
  }
}

// A SOLID lies in the plane of its extrusion direction (210, 220, 230):
// its corners are turned into the world by the arbitrary-axis rule. A
// 3DFACE gives world coordinates, whatever follows them.
TEST_F(DxfTest, SolidsLieInThePlaneOfTheirExtrusion) {
  const auto corners = std::initializer_list<std::pair<int, double>>{
      {10, 0}, {20, 0}, {30, 2}, {11, 1}, {21, 0}, {31, 2}, {12, 0}, {22, 1}, {32, 2}, {13, 1}, {23, 1}, {33, 2}};
  auto with = [&](const char* kind, double x, double y, double z) {
    std::string face = Face(kind, corners);
    return face + FormatC("210\n%g\n220\n%g\n230\n%g\n", x, y, z);
  };
  using Outline = std::vector<std::tuple<float, float, float>>;
  const struct {
    const char* what;
    std::string face;
    Outline outline;
  } cases[] = {
      {"upward", with("SOLID", 0, 0, 1), {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}},
      // Seen from below: x is mirrored, and the plane lies at z = -2.
      {"downward", with("SOLID", 0, 0, -1), {{0, 0, -2}, {-1, 0, -2}, {-1, 1, -2}, {0, 1, -2}}},
      {"downward, not of unit length", with("SOLID", 0, 0, -3), {{0, 0, -2}, {-1, 0, -2}, {-1, 1, -2}, {0, 1, -2}}},
      // Along x: the object axes are the world's y, z and x.
      {"along x", with("SOLID", 1, 0, 0), {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}}},
      {"no direction", with("SOLID", 0, 0, 0), {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}},
      {"a 3DFACE", with("3DFACE", 0, 0, -1), {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}}},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    ASSERT_TRUE(Import<CImportDXF>(model, Entities(c.face) + "0\nEOF\n")) << c.what;
    ASSERT_EQ(TotalFacets(model), 1) << c.what;
    const CFacet* f = (*model.GetObjAt(0)->m_pFacets)[0];
    Outline outline;
    for (int i = 0; i < f->GetCount(); ++i)
      outline.emplace_back(f->GetVertex(i)->x, f->GetVertex(i)->y, f->GetVertex(i)->z);
    EXPECT_EQ(outline, c.outline) << c.what;
  }
}

TEST_F(DxfTest, ReadsTheFilesOfOtherPrograms) {
  auto degenerate = [](int n) {
    return FormatC("Facets of %%1 left out because their corners lie on fewer than three distinct points: %d.", n);
  };
  auto notRead = [](int all, int inBlocks, int inMeshes) {
    return FormatC("Faces of %%1 that were not read: %d. In blocks after the first: %d; in polyface or polygon "
                   "meshes: %d.",
                   all, inBlocks, inMeshes);
  };
  const std::string noFaces = "No 3DFACE or SOLID was found in %1. Nothing was added.";
  // The counts of faces left out are those the outside tool test gets
  // from another reader.
  struct Case {
    const char* file;
    int facets;
    std::vector<std::string> told;  // "%1": the file's path
  } cases[] = {
      // One SOLID, one 3DFACE; a 2D polyline passed over.
      {"entities-3d_r11.dxf", 2, {notRead(2, 2, 0)}},
      {"PinkEggFromLW.dxf", 288, {}},
      // 44 3DFACEs of which 16 have only two distinct corners.
      {"3dface.dxf", 28, {notRead(2, 2, 0), degenerate(16)}},
      // One SOLID; polyface meshes passed over.
      {"uncommon.dxf", 1, {notRead(37, 34, 3)}},
      {"transform-insert.dxf", 0, {noFaces}},
      {"uc.r12a.dxf", 0, {noFaces}},  // a 2D polyline only
  };
  for (const Case& c : cases) {
    const std::string path = TestDataPath(std::string("dxf/") + c.file);
    if (path.empty()) continue;
    C3DObjManager model;
    m_messages.m_entries.clear();
    // Files without faces add no object, say so, and are no success.
    EXPECT_EQ(ImportFile<CImportDXF>(model, path), c.facets > 0) << c.file;
    std::vector<std::string> told = c.told;
    for (std::string& t : told) t = FormatString(t, {path});
    EXPECT_EQ(Texts(m_messages), told) << c.file;
    if (c.facets == 0) {
      EXPECT_EQ(model.GetObjCount(), 0) << c.file;
      continue;
    }
    ASSERT_EQ(model.GetObjCount(), 1) << c.file;
    EXPECT_EQ(TotalFacets(model), c.facets) << c.file;
    std::string name = c.file;
    EXPECT_EQ(model.GetObjAt(0)->m_name.name, name.substr(0, name.rfind('.')));
  }
}

const std::string kNoEof =
    "an unnamed file ends before its \"EOF\" group and may be incomplete. The faces read up to its end were kept.";

// A file cut short keeps the faces read before the cut; the face the cut
// falls into (it may lack corners, or end in a cut number) is left out,
// and the user is told that the file ended early.
TEST_F(DxfTest, ACutFileKeepsTheFacesReadAndSaysSo) {
  const std::string start = Dxf({"0", "SECTION", "2", "ENTITIES"});
  const std::string lastZ = Face("3DFACE", {{10, 1}, {20, 0}, {30, 0}, {11, 1}, {21, 1}, {31, 0}, {12, 0}, {22, 1},
                                            {32, 0}, {13, 0}, {23, 1}, {33, 0.25}});
  const std::string both = start + kTriangle + kFarQuad;
  const struct {
    const char* what;
    std::string text;
    int facets;
  } cases[] = {
      {"right after a 3DFACE", start + kTriangle, 1},
      {"right after a SOLID", both, 2},
      {"after ENDSEC", Entities(kTriangle + kFarQuad), 2},
      {"before the last line end", both.substr(0, both.size() - 1), 1},
      {"inside the last number", start + kTriangle + lastZ.substr(0, lastZ.size() - 2), 1},
      {"inside a face", start + kTriangle + kFarQuad.substr(0, kFarQuad.size() / 2), 1},
      {"inside a code line", start + kTriangle + "1", 1},
      {"after a code line", start + kTriangle + "0\n", 1},
      {"after the section's name", start, 0},
      {"after the first block", Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("A", kTriangle), 1},
      {"inside the first block", Dxf({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "A"}) + kTriangle, 1},
      {"in the first line", "0", 0},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    // A cut before the first face leaves nothing to add, and is told so.
    EXPECT_EQ(Import<CImportDXF>(model, c.text), c.facets > 0) << c.what;
    ASSERT_EQ(model.GetObjCount(), c.facets > 0 ? 1 : 0) << c.what;
    EXPECT_EQ(TotalFacets(model), c.facets) << c.what;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.what;
    // Before the first face, too, the word is that the file ends early.
    EXPECT_EQ(m_messages.m_entries[0].text, c.facets > 0 ? kNoEof
                                                          : "an unnamed file ends before its \"EOF\" group, and no "
                                                            "3DFACE or SOLID came before its end. Nothing was added.")
        << c.what;
  }
  // Faces before the cut that could not be added: the file ends early, and
  // nothing was added.
  const std::string flat =
      Face("3DFACE", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 1}, {22, 0}, {32, 0}});
  for (const std::string& text : {start + flat + "0\n", Dxf({"0", "SECTION", "2", "BLOCKS"}) + Block("A", "") +
                                                             Block("B", kTriangle)}) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Import<CImportDXF>(model, text));
    EXPECT_EQ(model.GetObjCount(), 0);
    ASSERT_EQ(m_messages.m_entries.size(), 2u) << text;
    EXPECT_EQ(m_messages.m_entries[1].text,
              "an unnamed file ends before its \"EOF\" group and may be incomplete, and none of the faces before its "
              "end could be added. Nothing was added.");
  }

  // A real file cut anywhere before its end group: never more faces than a
  // longer cut, never more than the whole file.
  const std::string egg = ReadWholeFile(TestDataPath("dxf/PinkEggFromLW.dxf"));
  ASSERT_FALSE(egg.empty());
  C3DObjManager whole;
  ASSERT_TRUE(Import<CImportDXF>(whole, egg));
  int before = 0;
  for (size_t cut = 1; cut + 4 < egg.size(); cut += 37) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    const BOOL read = Import<CImportDXF>(model, egg.substr(0, cut));
    EXPECT_EQ(read, model.GetObjCount() == 1) << cut;
    ASSERT_LE(model.GetObjCount(), 1) << cut;
    EXPECT_GE(TotalFacets(model), before) << cut;
    EXPECT_LE(TotalFacets(model), TotalFacets(whole)) << cut;
    before = TotalFacets(model);
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << cut;
    if (model.GetObjCount() == 1) {
      EXPECT_EQ(m_messages.m_entries[0].text, kNoEof) << cut;
    }
  }
  EXPECT_GT(before, TotalFacets(whole) * 9 / 10);

  C3DObjManager model;
  EXPECT_THROW(ImportFile<CImportDXF>(model, TestDataPath("dxf")), CFileException);
}

// A damaged file of full length ends its reading at the first line that
// cannot be read, a group code that is no integer or a real value that is
// no number, also where a lost line end put the lines out of step. The
// faces before it stay, the face it falls into is left out, and the user
// is told the line.
TEST_F(DxfTest, ADamagedFileSaysTheLineItStoppedOn) {
  // Lines 1-4 open the section, 5-32 are the triangle, 33-60 the SOLID
  // (its first corner: 37 "10", 38 "5", 39 "20", 40 "5", 41 "30", 42 "0").
  const std::string good = Entities(kTriangle + kFarQuad + kTriangle) + "0\nEOF\n";
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = good.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(good.substr(at, end - at));
  ASSERT_EQ(lines[36], "10");
  ASSERT_EQ(lines[37], "5");
  // The file with line `line` (from 1) replaced by `with`.
  auto damaged = [&](size_t line, const std::string& with) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i + 1 == line ? with : lines[i]) + "\n";
    return text;
  };
  const std::string upTo = "Line %1 of an unnamed file could not be read. The file was read only up to that line.";
  const struct {
    const char* what;
    std::string text;
    int line;    // 0: the file ends early instead
    int facets;
  } cases[] = {
      {"letter in a code", damaged(39, "2O"), 39, 1},
      {"code with a decimal point", damaged(37, "10.0"), 37, 1},
      {"real that is no number", damaged(40, "x"), 40, 1},
      {"decimal comma", damaged(38, "5,5"), 38, 1},
      {"number run into a word", damaged(42, "0mm"), 42, 1},
      {"code and value on one line", damaged(39, "20 5"), 39, 1},
      {"value and next code on one line", damaged(40, "5 30"), 40, 1},
      {"CR LF with a letter in a code", CrLf(damaged(39, "2O")), 39, 1},
      {"lone CR with a letter in a code", CrOnly(damaged(39, "2O")), 39, 1},
      // The end group itself damaged: the reading runs to the end of the
      // file, which then ends early.
      {"end group damaged", damaged(lines.size(), "E0F"), 0, 3},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportDXF>(model, c.text)) << c.what;
    ASSERT_EQ(model.GetObjCount(), 1) << c.what;
    EXPECT_EQ(TotalFacets(model), c.facets) << c.what;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].text, c.line == 0 ? kNoEof : FormatString(upTo, {std::to_string(c.line)}))
        << c.what;
  }

  // A real file with one damaged code line: the reading stops at it.
  const std::string egg = ReadWholeFile(TestDataPath("dxf/PinkEggFromLW.dxf"));
  ASSERT_FALSE(egg.empty());
  std::vector<size_t> starts = {0};
  for (size_t at = egg.find('\n'); at + 1 < egg.size(); at = egg.find('\n', at + 1)) starts.push_back(at + 1);
  for (size_t line : {size_t{1}, starts.size() / 3 * 2 + 1, starts.size() - 3}) {
    std::string text = egg;
    text[starts[line - 1]] = 'x';  // an odd line: a code
    C3DObjManager model;
    m_messages.m_entries.clear();
    // At the first line nothing was read: that is what the user is told.
    EXPECT_EQ(Import<CImportDXF>(model, text), line > 1) << line;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << line;
    EXPECT_EQ(m_messages.m_entries[0].text,
              line > 1 ? FormatString(upTo, {std::to_string(line)})
                       : "Line 1 of an unnamed file could not be read, and no facet came before it. Nothing was added.")
        << line;
  }
}

TEST_F(DxfTest, CancelAddsNothingAndIsNoError) {
  CCountingProgressSink sink;
  sink.cancelAfter = 2;
  CScopedProgressSink scope(&sink);
  C3DObjManager model;
  EXPECT_FALSE(ImportFile<CImportDXF>(model, TestDataPath("dxf/PinkEggFromLW.dxf")));
  EXPECT_EQ(model.GetObjCount(), 0);
  // The user's own cancel gets no error box.
  EXPECT_TRUE(m_messages.m_entries.empty());
}

}  // namespace
