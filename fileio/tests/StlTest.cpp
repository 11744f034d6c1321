// STL: the exact bytes the writer produces, the reader on real files of
// other programs and on crafted ones, round trips, and failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "StlDxfFixtures.h"
#include "base/testsupport/ScopedThreads.h"
#include "mesh/3DObject.h"
#include "platform/StringTable.h"

namespace {

class StlTest : public CStlDxfTest {};

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

float F32At(const std::string& s, size_t at) { return std::bit_cast<float>(U32At(s, at)); }

std::string U32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// The facets of the triangle-and-quad model as STL gives them back: the
// quad as the triangles (1, 2, 3) and (3, 4, 1).
Corners TriangulatedFixture() {
  Corners c = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
               {{1, 0, 0}, {2, 0, 0.5f}, {2, 1, 0.5f}},
               {{2, 1, 0.5f}, {1, 1, 0}, {1, 0, 0}}};
  for (auto& f : c) std::sort(f.begin(), f.end());
  std::sort(c.begin(), c.end());
  return c;
}

// --- STL: the number reader --------------------------------------------------------

TEST(StlParseFloat, Table) {
  struct Case {
    const char* text;
    float value;
    int used;  // characters consumed
  } cases[] = {
      {"1.5", 1.5f, 3},
      {"  -2.5e-3 7", -2.5e-3f, 9},
      {"+1.000000e+00", 1.0f, 13},
      {"\t12", 12.0f, 3},
      {".5", 0.5f, 2},
      {"-0", -0.0f, 2},
      {"3E2", 300.0f, 3},
      {"1e-12", 1e-12f, 5},
      {"123456789012", 123456789000.0f, 12},  // digits beyond the mantissa only raise the exponent
      {"0.1234567890123", 0.123456789f, 15},  // late fraction digits are dropped
      {"1.5\t2", 1.5f, 3},
      {"7.", 7.0f, 2},
      {"-1e-999999999", -0.0f, 13},  // a huge exponent ends at once
  };
  for (const Case& c : cases) {
    float v = -99;
    const char* end = CImportSTL::ParseFloat(c.text, v);
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_FLOAT_EQ(v, c.value) << c.text;
    EXPECT_EQ(end - c.text, c.used) << c.text;
  }
  // No number, or none that this reader may take as it stands: the vertex
  // line is then malformed. A decimal comma would give 1 and lose the 5;
  // a control byte taken as a blank would split a number in two.
  for (const char* text : {"", " \t\r", "abc", "-", ".", "+.e5", "1,5", "2.5mm", "1e", "1e+", "nan", "inf",
                           "1e39", "-3.5e38", "1e999999999", "0x10", "1\x10" "5", "1.5\x0b", "\x01" "2"}) {
    float v = -99;
    EXPECT_EQ(CImportSTL::ParseFloat(text, v), nullptr) << text;
    EXPECT_EQ(v, -99.0f) << text;
  }
}

// --- STL: writer ---------------------------------------------------------------------

TEST_F(StlTest, TextWriterBytes) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  const std::string text = Export<CExportSTL>(model, CExportSTL::STL_TEXT);
  const std::string quadNormal = "-4.472136e-01 0.000000e+00 8.944272e-01";
  const std::string expected =
      "solid tq\r\n"
      "   facet normal 0.000000e+00 0.000000e+00 1.000000e+00\r\n      outer loop\r\n"
      "         vertex 0.000000e+00 0.000000e+00 0.000000e+00\r\n"
      "         vertex 1.000000e+00 0.000000e+00 0.000000e+00\r\n"
      "         vertex 0.000000e+00 1.000000e+00 0.000000e+00\r\n"
      "      endloop\r\n   endfacet\r\n"
      "   facet normal " + quadNormal + "\r\n      outer loop\r\n"
      "         vertex 1.000000e+00 0.000000e+00 0.000000e+00\r\n"
      "         vertex 2.000000e+00 0.000000e+00 5.000000e-01\r\n"
      "         vertex 2.000000e+00 1.000000e+00 5.000000e-01\r\n"
      "      endloop\r\n   endfacet\r\n"
      "   facet normal " + quadNormal + "\r\n      outer loop\r\n"
      "         vertex 2.000000e+00 1.000000e+00 5.000000e-01\r\n"
      "         vertex 1.000000e+00 1.000000e+00 0.000000e+00\r\n"
      "         vertex 1.000000e+00 0.000000e+00 0.000000e+00\r\n"
      "      endloop\r\n   endfacet\r\n"
      "endsolid";
  EXPECT_EQ(text, expected);
}

TEST_F(StlTest, BinaryWriterBytesUseTheModelMatrixAndScale) {
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model);
  obj->m_matrix.SetTranslate({10, 20, 30});
  CExportSTL writer;
  tagEXPORT_OPTION option;
  option.title = "tq";
  option.appName = "Zelvane";
  option.stlType = CExportSTL::STL_BINARY;
  option.scale = 2;
  auto bytes = ExportBytes(writer, model, option);
  ASSERT_TRUE(bytes.has_value());
  const std::string b = AsText(*bytes);
  ASSERT_EQ(b.size(), 84u + 3 * 50);
  const std::string header = "solid created by Zelvane (tq)";
  EXPECT_EQ(b.substr(0, header.size()), header);
  EXPECT_EQ(b.substr(header.size(), 80 - header.size()), std::string(80 - header.size(), '\0'));
  EXPECT_EQ(U32At(b, 80), 3u);  // the quad counts twice
  // First record: normal (0, 0, 1), corners (p + t) / 2, attribute 0.
  EXPECT_EQ(F32At(b, 84 + 8), 1.0f);
  const float firstCorners[9] = {5, 10, 15, 5.5f, 10, 15, 5, 10.5f, 15};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(F32At(b, 84 + 12 + 4 * static_cast<size_t>(i)), firstCorners[i]) << i;
  EXPECT_EQ(b.substr(84 + 48, 2), std::string(2, '\0'));
  // The second half of the quad: corners 3, 4, 1 with the quad's normal.
  const size_t third = 84 + 2 * 50;
  EXPECT_FLOAT_EQ(F32At(b, third), -0.4472136f);
  EXPECT_EQ(F32At(b, third + 12), 6.0f);
  EXPECT_EQ(F32At(b, third + 24), 5.5f);
  EXPECT_EQ(F32At(b, third + 36), 5.5f);
}

TEST_F(StlTest, LongTitleIsCutToTheHeader) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  const std::string b = Export<CExportSTL>(model, CExportSTL::STL_BINARY, std::string(100, 'x'));
  ASSERT_EQ(b.size(), 84u + 150);
  EXPECT_EQ(b.substr(0, 26), "solid created by Zelvane (");
  EXPECT_EQ(b.substr(26, 54), std::string(54, 'x'));
}

TEST_F(StlTest, RoundTripsInBothForms) {
  for (int type : {CExportSTL::STL_TEXT, CExportSTL::STL_BINARY}) {
    C3DObjManager model;
    AddTriangleAndQuad(model);
    const std::string bytes = Export<CExportSTL>(model, type);
    C3DObjManager back;
    ASSERT_TRUE(Import<CImportSTL>(back, bytes)) << type;
    ASSERT_EQ(back.GetObjCount(), 1);
    const C3DObject* o = back.GetObjAt(0);
    EXPECT_EQ(FacetCorners(o), TriangulatedFixture()) << type;
    // Adjacent triangles share their vertices again.
    EXPECT_EQ(o->m_pVertices->GetSize(), 6) << type;
    for (const CVertex* v : *o->m_pVertices) EXPECT_GT(v->GetFacetCount(), 0);
    EXPECT_EQ(o->GetForeColor(), kFore);
    EXPECT_EQ(o->GetFaceColor(), kFace);
    for (const CFacet* f : *o->m_pFacets) EXPECT_EQ(f->colour, kFace) << type;
  }
}

// --- STL: reader -----------------------------------------------------------------------

TEST_F(StlTest, ReadsTheFilesOfOtherPrograms) {
  // Facets in the file less those with fewer than three distinct corners
  // (an independent count); the spider has 56 such facets, which the user
  // is told of.
  struct Case {
    const char* file;
    int facets;
    int vertices;
    int degenerate = 0;
  } cases[] = {
      {"Spider_ascii.stl", 1312, 722, 56},
      {"Spider_binary.stl", 1312, 722, 56},
      {"3DSMaxExport.STL", 2000, 1042},
      {"Wuson.stl", 3732, 2117},
      {"sphereWithHole.stl", 285, 146},  // a tab after "solid"
      {"Cube_PRO2STL_ascii_crlf.stl", 12, 8},
      {"HalfDonut_ascii_mixedcase.stl", 288, 144},
      {"angle_block.STL", 704, 398},  // binary whose header begins with "solid"
      {"two_objects_mixed_case_names.stl", 24, 16},
      {"20mm-xyz-cube.stl", 260, 132},
      {"example016.stl", 128, 68},
  };
  for (const Case& c : cases) {
    const std::string path = TestDataPath(std::string("stl/") + c.file);
    if (path.empty()) continue;
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(ImportFile<CImportSTL>(model, path)) << c.file;
    ASSERT_EQ(model.GetObjCount(), 1) << c.file;
    const C3DObject* o = model.GetObjAt(0);
    EXPECT_EQ(o->m_pFacets->GetSize(), c.facets) << c.file;
    EXPECT_EQ(o->m_pVertices->GetSize(), c.vertices) << c.file;
    std::string name = c.file;
    EXPECT_EQ(o->m_name.name, name.substr(0, name.rfind('.')));
    std::vector<std::string> told;
    if (c.degenerate > 0)
      told.push_back("Facets of " + path + " left out because their corners lie on fewer than three distinct points: " +
                     std::to_string(c.degenerate) + ".");
    EXPECT_EQ(Texts(m_messages), told) << c.file;
  }
}

TEST_F(StlTest, TextSolidRules) {
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  const std::string facet2 =
      "facet normal 0 0 1\nouter loop\nvertex 5 0 0\nvertex 6 0 0\nvertex 5 1 0\nendloop\nendfacet\n";
  const std::string upTo = "Line %1 of an unnamed file could not be read. The file was read only up to that line.";
  auto badLine = [&](int line) { return std::vector<std::string>{FormatString(upTo, {std::to_string(line)})}; };
  auto degenerate = [](int n) {
    return "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: " +
           std::to_string(n) + ".";
  };
  const std::string nothing = "No facet and no point could be read from an unnamed file. Nothing was added.";
  const std::string nul(1, '\0');
  struct Case {
    std::string text;
    BOOL ok;
    int facets;                         // -1: no object
    std::vector<std::string> messages;  // what the user is told
  } cases[] = {
      {"solid a\n" + facet + "endsolid a\n", TRUE, 1, {}},
      {"  SOLID\tA\r\n" + facet + "ENDSOLID\r\n", TRUE, 1, {}},
      // Lines ended by CR alone.
      {"solid a\r" + CrOnly(facet) + "endsolid a\r", TRUE, 1, {}},
      // A second solid goes into the same object.
      {"solid a\n" + facet + "endsolid\n\nsolid b\n" + facet2 + "endsolid b\n", TRUE, 2, {}},
      // A triangle with two corners at one point gives no facet, and is
      // counted; corners a hair apart are distinct and give one. A file
      // that gives no facet adds no object, says so, and is no success.
      {"solid a\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
       "endsolid\n" + std::string(40, ' '),
       FALSE, -1, {degenerate(1), "No facet and no point of an unnamed file could be kept. Nothing was added."}},
      {"solid a\nendsolid a\n", FALSE, -1, {nothing}},
      {"solid a\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1e-7 0 0\nvertex 0 1e-7 0\nendloop\n"
       "endfacet\nendsolid\n" + std::string(40, ' '),
       TRUE, 1, {}},
      {"solid a\n" + facet + "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 0 0 0\nendloop\n"
       "endfacet\n" + facet2 + "endsolid\n",
       TRUE, 2, {degenerate(1)}},
      // A vertex line that cannot be read ends the reading; the facets
      // before it stay, and the user is told where it stopped.
      {"solid a\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 1 2\nendloop\nendfacet\n" + facet2 +
           "endsolid\n",
       TRUE, 1, badLine(11)},
      {"solid a\r\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 1,5 0 0\n" + facet2 + "endsolid\n", TRUE, 1,
       badLine(11)},
      {"solid a\n" + facet2 + "\n\nfacet normal 0 0 1\nouter loop\nvertex nan 5 7\n" + facet2 + "endsolid\n", TRUE,
       1, badLine(13)},
      // A first corner line that cannot be read: no object, only the line.
      {"solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 1e39\n" + facet2 + "endsolid\n", FALSE, -1,
       {"Line 4 of an unnamed file could not be read, and no facet came before it. Nothing was added."}},
      // Facets before it that were all left out came before it all the
      // same: none of them could be kept.
      {"solid a\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
       "facet normal 0 0 1\nouter loop\nvertex 1,5 0 0\n" + facet2 + "endsolid\n",
       FALSE, -1,
       {degenerate(1),
        "Line 11 of an unnamed file could not be read, and no facet before it could be kept. Nothing was added."}},
      // A 0 byte is no line end: the line numbers count line ends only.
      {"solid a" + nul + "\n" + facet + "facet normal 0 0 1" + nul + "\nouter loop\nvertex 1 2\n" + facet2 +
           "endsolid\n",
       TRUE, 1, badLine(11)},
      {"solid a\n" + facet + nul + "\n" + nul + nul + "\nfacet normal 0 0 1\nouter loop\nvertex 1 2" + nul + "3\n" +
           "endsolid\n",
       TRUE, 1, badLine(13)},
      // A control byte inside a number makes its line unreadable, rather
      // than splitting the number in two.
      {"solid a\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 5\x10" "6 0 0\nvertex 6 0 0\nvertex 5 1 0\n"
           "endloop\nendfacet\nendsolid\n",
       TRUE, 1, badLine(11)},
      {"solid a\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 5 0 0\x0b\nvertex 6 0 0\nvertex 5 1 0\n"
           "endloop\nendfacet\nendsolid\n",
       TRUE, 1, badLine(11)},
  };
  for (const Case& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_EQ(Import<CImportSTL>(model, c.text), c.ok) << c.text;
    EXPECT_EQ(model.GetObjCount(), c.facets < 0 ? 0 : 1) << c.text;
    if (c.facets >= 0 && model.GetObjCount() == 1) {
      EXPECT_EQ(TotalFacets(model), c.facets) << c.text;
    }
    EXPECT_EQ(Texts(m_messages), c.messages) << c.text;
  }
}

// Text facets at x = 0, 5 and 9, and the triangles they give.
std::string TextFacet(int x) {
  return FormatC("facet normal 0 0 1\nouter loop\nvertex %d 0 0\nvertex %d 0 0\nvertex %d 1 0\nendloop\nendfacet\n", x,
                 x + 1, x);
}

Corners TextFacets(std::initializer_list<int> xs) {
  Corners c;
  for (int x : xs) {
    const float f = static_cast<float>(x);
    c.push_back({{f, 0, 0}, {f, 1, 0}, {f + 1, 0, 0}});
  }
  std::sort(c.begin(), c.end());
  return c;
}

const std::string kNoEndsolid =
    "an unnamed file ends before \"endsolid\" and may be incomplete. The facets read up to its end were kept.";

// Many writers open a nameless solid with "solid" alone: such a line opens
// a solid as "solid name" does. A facet that stands before any solid line
// (its solid line missing, misspelt or damaged) is read all the same.
TEST_F(StlTest, NamelessSolidsAndFacetsOutsideASolidAreRead) {
  const std::string f0 = TextFacet(0), f5 = TextFacet(5), f9 = TextFacet(9);
  const struct {
    const char* what;
    std::string text;
    Corners facets;
  } cases[] = {
      {"nameless solid", "solid\n" + f0 + f5 + "endsolid\n", TextFacets({0, 5})},
      {"blanks after the bare word", "  SOLID \t\r\n" + f0 + "endsolid\r\n", TextFacets({0})},
      {"nameless, then named", "solid\n" + f0 + "endsolid\nsolid b\n" + f5 + f9 + "endsolid b\n",
       TextFacets({0, 5, 9})},
      {"named, then nameless", "solid a\n" + f0 + "endsolid a\nsolid\n" + f5 + "endsolid\n", TextFacets({0, 5})},
      {"no blank after the word", "solidpart\n" + f0 + "endsolid\n", TextFacets({0})},
      {"damaged solid line", "s\x01lid part\n" + f0 + f5 + "endsolid part\n", TextFacets({0, 5})},
      {"facet before the first solid", f0 + "solid b\n" + f5 + "endsolid b\n", TextFacets({0, 5})},
      {"facet between two solids", "solid a\n" + f0 + "endsolid a\n" + f5 + "endsolid\nsolid c\n" + f9 + "endsolid c\n",
       TextFacets({0, 5, 9})},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, c.text)) << c.what;
    ASSERT_EQ(model.GetObjCount(), 1) << c.what;
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), c.facets) << c.what;
    EXPECT_TRUE(m_messages.m_entries.empty()) << c.what << ": " << m_messages.m_entries[0].text;
  }
}

// A text file cut short keeps every facet whose loop was read before the
// cut, wherever the cut falls (between facets, inside a loop, inside a
// number, just after a facet's first line), and the user is told that the
// file ended before "endsolid".
TEST_F(StlTest, ACutTextKeepsWhatWasReadAndSaysSo) {
  const std::string head = "solid a\n";
  const std::string body = TextFacet(0) + TextFacet(5) + TextFacet(9);
  const std::string text = head + body + "endsolid a\n";
  for (size_t cut = head.size(); cut < head.size() + body.size() + std::strlen("endsolid"); ++cut) {
    // A facet is made once its "endloop" has been read.
    int made = 0;
    for (size_t at = text.find("endloop"); at != std::string::npos; at = text.find("endloop", at + 1))
      made += at + std::strlen("endloop") <= cut ? 1 : 0;
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_EQ(Import<CImportSTL>(model, text.substr(0, cut)), made > 0) << cut;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << cut;
    // A cut before the first facet was made leaves nothing to add.
    if (made == 0) {
      EXPECT_EQ(model.GetObjCount(), 0) << cut;
      EXPECT_EQ(m_messages.m_entries[0].text,
                "No facet and no point could be read from an unnamed file. Nothing was added.")
          << cut;
      continue;
    }
    ASSERT_EQ(model.GetObjCount(), 1) << cut;
    EXPECT_EQ(TotalFacets(model), made) << cut;
    EXPECT_EQ(m_messages.m_entries[0].text, kNoEndsolid) << cut;
  }
  // A second solid cut short, and facets with neither a solid line nor an
  // "endsolid".
  for (const std::string& cutText :
       {"solid a\n" + TextFacet(0) + "endsolid a\nsolid b\n" + TextFacet(5), TextFacet(0) + TextFacet(5)}) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, cutText));
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), TextFacets({0, 5}));
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, kNoEndsolid);
  }
}

// A facet that lacks a line ends where the next facet begins: the next one
// is not lost, and no facet is made twice. Three corners make the facet
// even without its loop lines; one that ends with fewer is left out, and
// the user is told.
TEST_F(StlTest, AFacetIsMadeAtMostOncePerFacetLine) {
  const std::string noEndfacet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n";
  const std::string noLoop = "facet normal 0 0 1\nvertex 9 0 0\nvertex 9 1 0\nvertex 9 0 1\nendfacet\n";
  const std::string noCorner = "facet normal 0 0 1\nouter loop\nvertex 9 0 0\nvertex 9 1 0\nendloop\nendfacet\n";
  const std::string next =
      "facet normal 0 0 1\nouter loop\nvertex 5 0 0\nvertex 6 0 0\nvertex 5 1 0\nendloop\nendfacet\n";
  const Corners nextCorners = {{{5, 0, 0}, {5, 1, 0}, {6, 0, 0}}};
  const struct {
    std::string first;
    Corners expected;
    std::string message;
  } cases[] = {
      {noEndfacet, {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, nextCorners[0]}, ""},
      {noLoop, {nextCorners[0], {{9, 0, 0}, {9, 0, 1}, {9, 1, 0}}, {{9, 0, 0}, {9, 0, 1}, {9, 1, 0}}}, ""},
      {noCorner, nextCorners,
       "Facets of an unnamed file left out because a line in them could not be read: 2, the first beginning at "
       "line 2."},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, "solid a\n" + c.first + next + c.first + "endsolid\n"));
    ASSERT_EQ(model.GetObjCount(), 1);
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), c.expected) << c.first;
    ASSERT_EQ(m_messages.m_entries.size(), c.message.empty() ? 0u : 1u) << c.first;
    if (!c.message.empty()) {
      EXPECT_EQ(m_messages.m_entries[0].text, c.message);
    }
  }
}

// A keyword line turned into other letters (by a damaged byte, its blanks
// or line end among them) loses no facet whose three corners can be read;
// a facet whose corner line is damaged is left out, and the user is told
// how many were and where the first begins. The facets around it stay.
TEST_F(StlTest, ADamagedKeywordLineLosesNoFacetWithoutAWord) {
  const std::string f0 = TextFacet(0), f5 = TextFacet(5), f9 = TextFacet(9);
  auto damaged = [](std::string facet, const std::string& word, const std::string& by) {
    return facet.replace(facet.find(word), word.size(), by);
  };
  auto leftOut = [](int count, int line) {
    return FormatC("Facets of an unnamed file left out because a line in them could not be read: %d, the first "
                   "beginning at line %d.",
                   count, line);
  };
  // f0 holds lines 2 to 8 and f5 lines 9 to 15 of "solid a\n" f0 f5 f9.
  const struct {
    const char* what;
    std::string middle;  // what stands between "solid a" and f9
    Corners facets;
    std::string message;
  } cases[] = {
      {"facet normal", f0 + damaged(f5, "facet normal", "faqzt normal"), TextFacets({0, 5, 9}), ""},
      {"outer loop", f0 + damaged(f5, "outer loop", "ouxyr loop"), TextFacets({0, 5, 9}), ""},
      {"endloop", f0 + damaged(f5, "endloop", "enkkoop"), TextFacets({0, 5, 9}), ""},
      {"endfacet", f0 + damaged(f5, "endfacet", "endfaxyz"), TextFacets({0, 5, 9}), ""},
      {"facet normal and outer loop", f0 + damaged(damaged(f5, "facet normal", "fxcet normal"), "outer loop", "xuter loop"),
       TextFacets({0, 5, 9}), ""},
      {"blanks before a facet", f0 + damaged(f5, "facet normal", "xyfacet normal"), TextFacets({0, 5, 9}), ""},
      {"a facet run into the end of the last", damaged(f0 + f5, "endfacet\nfacet normal", "endfacetxwofacet normal"),
       TextFacets({0, 5, 9}), ""},
      {"endloop run into endfacet", f0 + damaged(f5, "endloop\n", "endlxyz "), TextFacets({0, 5, 9}), ""},
      {"first vertex", f0 + damaged(f5, "vertex 5", "vyrtex 5"), TextFacets({0, 9}), leftOut(1, 9)},
      {"last vertex", f0 + damaged(f5, "vertex 5 1", "verteq 5 1"), TextFacets({0, 9}), leftOut(1, 9)},
      {"two facets", f0 + damaged(f5, "vertex 6", "vexxex 6") + damaged(f5, "vertex 5 1", "qqrtex 5 1"),
       TextFacets({0, 9}), leftOut(2, 9)},
      {"a vertex and its facet's first line", f0 + damaged(damaged(f5, "facet normal", "facet nzzmal"), "vertex 6", "vertez 6"),
       TextFacets({0, 9}), leftOut(1, 10)},
      // The corners of a facet whose first lines are damaged, after a
      // facet made without its end lines, begin a facet of their own.
      {"endfacet, facet normal and outer loop",
       damaged(f0, "endfacet", "endfaxyz") + damaged(damaged(f5, "facet normal", "fxcet normal"), "outer loop", "xuter loop"),
       TextFacets({0, 5, 9}), ""},
      {"endloop, endfacet, facet normal and outer loop",
       damaged(damaged(f0, "endfacet", "endfaxyz"), "endloop", "endlxxp") +
           damaged(damaged(f5, "facet normal", "fxcet normal"), "outer loop", "xuter loop"),
       TextFacets({0, 5, 9}), ""},
      // A fourth vertex line is passed over: the facet is made of the
      // first three, and the line is told.
      {"a fourth vertex line", f0 + damaged(f5, "endloop", "vertex 7 7 7\nendloop"), TextFacets({0, 5, 9}),
       "Vertex lines of an unnamed file beyond the third of a facet, passed over: 1, the first at line 14."},
      {"two more vertex lines", f0 + damaged(f5, "endloop", "vertex 7 7 7\nvertex 8 8 8\nendloop"),
       TextFacets({0, 5, 9}),
       "Vertex lines of an unnamed file beyond the third of a facet, passed over: 2, the first at line 14."},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, "solid a\n" + c.middle + f9 + "endsolid a\n")) << c.what;
    ASSERT_EQ(model.GetObjCount(), 1) << c.what;
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), c.facets) << c.what;
    ASSERT_EQ(m_messages.m_entries.size(), c.message.empty() ? 0u : 1u) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(m_messages.m_entries[0].text, c.message) << c.what;
      EXPECT_EQ(m_messages.m_entries[0].type & MB_ICONWARNING, MB_ICONWARNING) << c.what;
    }
  }
  // A facet whose first line is damaged between two solids, or before the
  // first.
  for (const std::string& text :
       {"solid a\n" + f0 + "endsolid a\n" + damaged(f5, "facet normal", "fxcet normal") + "solid b\n" + f9 +
            "endsolid b\n",
        damaged(f0, "facet normal", "fxcet normal") + "solid a\n" + f5 + f9 + "endsolid a\n"}) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, text));
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), TextFacets({0, 5, 9})) << text;
    EXPECT_TRUE(m_messages.m_entries.empty()) << text;
  }
  // A facet left out before a number that cannot be read: both are told,
  // and the facets before that line stay.
  C3DObjManager model;
  m_messages.m_entries.clear();
  ASSERT_TRUE(Import<CImportSTL>(model, "solid a\n" + f0 + damaged(f5, "vertex 6", "vertxx 6") +
                                            damaged(f9, "vertex 10 0 0", "vertex 10 q 0") + "endsolid a\n"));
  EXPECT_EQ(FacetCorners(model.GetObjAt(0)), TextFacets({0}));
  ASSERT_EQ(m_messages.m_entries.size(), 2u);
  EXPECT_EQ(m_messages.m_entries[0].text, leftOut(1, 9));
  EXPECT_EQ(m_messages.m_entries[1].text,
            "Line 19 of an unnamed file could not be read. The file was read only up to that line.");
}

// Three bytes of a real file turned into letters, anywhere: the facets
// read are all of them (none made twice), or the user is told.
TEST_F(StlTest, RandomDamagesOfARealFileLoseNoFacetWithoutAWord) {
  const std::string path = TestDataPath("stl/Spider_ascii.stl");
  if (path.empty()) return;
  const std::string spider = ReadWholeFile(path);
  C3DObjManager whole;
  m_messages.m_entries.clear();
  ASSERT_TRUE(Import<CImportSTL>(whole, spider));
  const int all = TotalFacets(whole);
  ASSERT_EQ(all, 1312);
  // The whole file's own word: its degenerate facets.
  const std::vector<std::string> wholeTold = Texts(m_messages);
  ASSERT_EQ(wholeTold.size(), 1u);
  std::mt19937 random(29);
  int kept = 0, told = 0;
  for (int k = 0; k < 200; ++k) {
    std::string damaged = spider;
    const size_t at = std::uniform_int_distribution<size_t>(0, damaged.size() - 3)(random);
    for (size_t i = at; i < at + 3; ++i) damaged[i] = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random));
    C3DObjManager model;
    m_messages.m_entries.clear();
    Import<CImportSTL>(model, damaged);
    const int facets = model.GetObjCount() == 1 ? TotalFacets(model) : 0;
    EXPECT_LE(facets, all) << at;
    if (Texts(m_messages) == wholeTold) {
      EXPECT_EQ(facets, all) << "damaged at byte " << at << ": " << damaged.substr(at < 40 ? 0 : at - 40, 80);
      ++kept;
    } else {
      ++told;
    }
  }
  // Damages of both kinds were met.
  EXPECT_GT(kept, 20);
  EXPECT_GT(told, 20);
}

// A triangle with a repeated corner makes no facet, leaves no vertex that
// belongs to no facet, and is counted for the user, in either form.
TEST_F(StlTest, DegenerateTrianglesAreCountedAndLeaveNoVertex) {
  C3DObjManager text;
  ASSERT_TRUE(Import<CImportSTL>(text,
                                 "solid a\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 0\n"
                                 "vertex 0 7 0\nendloop\nendfacet\n" +
                                     TextFacet(5) + "endsolid\n"));
  ASSERT_EQ(text.GetObjCount(), 1);
  EXPECT_EQ(FacetCorners(text.GetObjAt(0)), TextFacets({5}));
  EXPECT_EQ(text.GetObjAt(0)->m_pVertices->GetSize(), 3);
  const std::vector<std::string> one = {
      "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 1."};
  EXPECT_EQ(Texts(m_messages), one);

  // Twelve binary records, the seventh with its third corner on its first.
  auto record = [](float x, bool degenerate) {
    std::string r(12, '\0');
    for (float f : {x, 0.0f, 0.0f, x + 1, 0.0f, 0.0f, x, degenerate ? 0.0f : 1.0f, 0.0f})
      r += U32Bytes(std::bit_cast<uint32_t>(f));
    return r + std::string(2, '\0');
  };
  std::string binary = std::string(80, ' ') + U32Bytes(12);
  for (int i = 0; i < 12; ++i) binary += record(static_cast<float>(3 * i), i == 6);
  C3DObjManager model;
  m_messages.m_entries.clear();
  ASSERT_TRUE(Import<CImportSTL>(model, binary));
  ASSERT_EQ(model.GetObjCount(), 1);
  EXPECT_EQ(TotalFacets(model), 11);
  EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetSize(), 33);
  EXPECT_EQ(Texts(m_messages), one);
}

TEST_F(StlTest, LengthDecidesTheForm) {
  // Text whose bytes 80 to 83 happen to give 84 + 50 N = length is binary.
  std::string text = "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
  text.resize(80, ' ');
  text += U32Bytes(1) + std::string(50, '\0');
  C3DObjManager model;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Import<CImportSTL>(model, text));
  // One all-zero record: degenerate, so no object (read as text, the
  // facet would be made).
  EXPECT_EQ(model.GetObjCount(), 0);
  EXPECT_EQ(Texts(m_messages),
            (std::vector<std::string>{
                "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 1.",
                "No facet and no point of an unnamed file could be kept. Nothing was added."}));
}

TEST_F(StlTest, HostileAndBrokenFilesEndInAClearError) {
  const std::string spider = ReadWholeFile(TestDataPath("stl/Spider_binary.stl"));
  const std::string block = ReadWholeFile(TestDataPath("stl/angle_block.STL"));  // header begins "solid "
  ASSERT_FALSE(spider.empty());
  ASSERT_FALSE(block.empty());
  // 50 x (2^31 + 1) + 84 wraps to 134 in 32 bits: the length of this file.
  std::string wrap = std::string(80, 'x') + U32Bytes(0x80000001u) + std::string(50, '\0');
  std::string wrapSolid = "solid" + wrap.substr(5);
  const std::string pastEnd = "An attempt was made to read past the end of an unnamed file.";
  // Named, and told that nothing was added, as any file that gives nothing.
  const std::string binaryLength =
      "an unnamed file looks like a binary STL file, but its length does not match the number of triangles in its "
      "header. Nothing was added.";
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      // Whole records that give no triangle.
      {wrap, binaryLength},
      {wrapSolid, binaryLength},
      {spider.substr(0, 80) + U32Bytes(0) + std::string(60, '\0'), binaryLength},
      {spider.substr(0, 84 + 49), binaryLength},  // no whole record
      {spider.substr(0, 83), binaryLength},       // no count
      {std::string("x"), pastEnd},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Import<CImportSTL>(model, c.bytes)) << c.bytes.size();
    EXPECT_EQ(model.GetObjCount(), 0);
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.bytes.size();
    EXPECT_EQ(m_messages.m_entries[0].text, c.message) << c.bytes.size();
  }
  // An empty file gives FALSE without a message.
  C3DObjManager model;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Import<CImportSTL>(model, ""));
  EXPECT_TRUE(m_messages.m_entries.empty());
}

// A binary file with fewer than 50 bytes after its last triangle (a common
// writer adds a line end to a header that begins "solid") is no text: its
// triangles are read, and the user is told that those bytes were ignored.
TEST_F(StlTest, BinaryWithAFewBytesAfterItsTrianglesIsRead) {
  auto record = [](float x) {
    std::string r(12, '\0');
    for (float f : {x, 0.0f, 0.0f, x + 1, 0.0f, 0.0f, x, 1.0f, 0.0f}) r += U32Bytes(std::bit_cast<uint32_t>(f));
    return r + std::string(2, '\0');
  };
  const std::string records = U32Bytes(3) + record(0) + record(5) + record(9);
  const std::string bareSolid = "solid" + std::string(75, '\0');
  const std::string namedSolid = "solid part" + std::string(70, ' ');
  const std::string spider = ReadWholeFile(TestDataPath("stl/Spider_binary.stl"));
  ASSERT_FALSE(spider.empty());
  C3DObjManager whole;
  ASSERT_TRUE(Import<CImportSTL>(whole, spider));
  const struct {
    std::string bytes;
    size_t trailing;
    Corners facets;  // empty: the spider's
  } cases[] = {
      {bareSolid + records + "\n", 1, TextFacets({0, 5, 9})},
      {namedSolid + records + "\r\n", 2, TextFacets({0, 5, 9})},
      {namedSolid + records + std::string(49, ' '), 49, TextFacets({0, 5, 9})},
      {spider + std::string(7, '\0'), 7, {}},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, c.bytes)) << c.trailing;
    ASSERT_EQ(model.GetObjCount(), 1);
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), c.facets.empty() ? FacetCorners(whole.GetObjAt(0)) : c.facets)
        << c.trailing;
    const std::string count = c.facets.empty() ? std::to_string(U32At(spider, 80)) : "3";
    // The spider's degenerate triangles are told after it.
    ASSERT_EQ(m_messages.m_entries.size(), c.facets.empty() ? 2u : 1u) << c.trailing;
    EXPECT_EQ(m_messages.m_entries[0].text,
              "The triangles that the header of the binary STL file an unnamed file counts were read (" + count +
                  "); the bytes after the last of them (" + std::to_string(c.trailing) + ") were ignored.");
  }
}

// A binary file whose count and length disagree (cut short, a count left
// 0 by a writer that streams, one too many, bytes appended) keeps its whole
// triangles, as many as both allow, and the user is told which was off.
TEST_F(StlTest, BinaryWhoseCountAndLengthDisagreeKeepsItsWholeTriangles) {
  auto record = [](float x) {
    std::string r(12, '\0');
    for (float f : {x, 0.0f, 0.0f, x + 1, 0.0f, 0.0f, x, 1.0f, 0.0f}) r += U32Bytes(std::bit_cast<uint32_t>(f));
    return r + std::string(2, '\0');
  };
  const std::string header = "solid part" + std::string(70, ' ');
  const std::string three = record(0) + record(5) + record(9);
  const std::string spider = ReadWholeFile(TestDataPath("stl/Spider_binary.stl"));
  const std::string block = ReadWholeFile(TestDataPath("stl/angle_block.STL"));  // header begins "solid "
  ASSERT_FALSE(spider.empty());
  ASSERT_FALSE(block.empty());
  // The first `n` triangles of a file, as an exact binary file gives them.
  auto first = [&](const std::string& file, uint32_t n) {
    C3DObjManager model;
    EXPECT_TRUE(Import<CImportSTL>(model, file.substr(0, 80) + U32Bytes(n) + file.substr(84, 50 * size_t{n})));
    return model.GetObjCount() == 1 ? FacetCorners(model.GetObjAt(0)) : Corners{};
  };
  const uint32_t spiderCount = U32At(spider, 80), blockCount = U32At(block, 80);
  auto cut = [](uint32_t counted, uint32_t read) {
    return FormatC("The binary STL file an unnamed file is shorter than the number of triangles its header counts "
                   "(%u) and may be incomplete. The whole triangles it holds were read: %u.",
                   counted, read);
  };
  auto noCount = [](uint32_t read) {
    return FormatC("The header of the binary STL file an unnamed file counts no triangles. The triangles that its "
                   "length holds were read: %u.",
                   read);
  };
  auto trailing = [](uint32_t counted, size_t bytes) {
    return FormatC("The triangles that the header of the binary STL file an unnamed file counts were read (%u); the "
                   "bytes after the last of them (%zu) were ignored.",
                   counted, bytes);
  };
  const struct {
    const char* what;
    std::string bytes;
    Corners facets;
    std::string message;
  } cases[] = {
      {"cut in its 7th record", spider.substr(0, 84 + 50 * 6 + 20), first(spider, 6), cut(spiderCount, 6)},
      {"cut inside a record", spider.substr(0, spider.size() - 25), first(spider, spiderCount - 1),
       cut(spiderCount, spiderCount - 1)},
      {"cut after a record", spider.substr(0, 84 + 50 * 10), first(spider, 10), cut(spiderCount, 10)},
      {"text-like header, a record missing", block.substr(0, block.size() - 50), first(block, blockCount - 1),
       cut(blockCount, blockCount - 1)},
      {"count 0", header + U32Bytes(0) + three, TextFacets({0, 5, 9}), noCount(3)},
      {"count 0 and bytes after", header + U32Bytes(0) + three + "\r\n", TextFacets({0, 5, 9}), noCount(3)},
      {"count one too many", header + U32Bytes(4) + three, TextFacets({0, 5, 9}), cut(4, 3)},
      {"count and length both off", header + U32Bytes(3) + three.substr(0, 146), TextFacets({0, 5}), cut(3, 2)},
      {"count 2, one whole record", header + U32Bytes(2) + three.substr(0, 60), TextFacets({0}), cut(2, 1)},
      {"a record's worth of bytes appended", spider + std::string(50, '\0'), first(spider, spiderCount),
       trailing(spiderCount, 50)},
      {"count one too few", header + U32Bytes(2) + three, TextFacets({0, 5}), trailing(2, 50)},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Import<CImportSTL>(model, c.bytes)) << c.what;
    ASSERT_EQ(model.GetObjCount(), 1) << c.what;
    EXPECT_FALSE(c.facets.empty()) << c.what;
    EXPECT_EQ(FacetCorners(model.GetObjAt(0)), c.facets) << c.what;
    ASSERT_FALSE(m_messages.m_entries.empty()) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].text, c.message) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].type & MB_ICONWARNING, MB_ICONWARNING) << c.what;
    // Then only the count of degenerate triangles (the real files have some).
    for (size_t i = 1; i < m_messages.m_entries.size(); ++i)
      EXPECT_NE(m_messages.m_entries[i].text.find(" left out because their corners lie on fewer than three"),
                std::string::npos)
          << c.what << ": " << m_messages.m_entries[i].text;
    EXPECT_LE(m_messages.m_entries.size(), 2u) << c.what;
  }
  // Records whose triangles are none of them finite stay refused.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string bad(12, '\0');
  for (int k = 0; k < 9; ++k) bad += U32Bytes(std::bit_cast<uint32_t>(nan));
  bad += std::string(2, '\0');
  C3DObjManager model;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Import<CImportSTL>(model, header + U32Bytes(0) + bad + bad));
  EXPECT_EQ(model.GetObjCount(), 0);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "an unnamed file looks like a binary STL file, but its length does not match the number of triangles in "
            "its header. Nothing was added.");
}

// A part in small units is the same part: an 8 mm spider stored in metres
// (or in tenths of millimetres of metres) keeps every facet.
TEST_F(StlTest, SmallUnitsLoseNoFacet) {
  const std::string spider = ReadWholeFile(TestDataPath("stl/Spider_binary.stl"));
  ASSERT_FALSE(spider.empty());
  for (float scale : {1.0f, 1e-3f, 1e-4f}) {
    std::string scaled = spider;
    for (size_t record = 84; record + 50 <= scaled.size(); record += 50) {
      for (size_t at = record + 12; at < record + 48; at += 4) {
        const uint32_t u = std::bit_cast<uint32_t>(F32At(scaled, at) * scale);
        scaled.replace(at, 4, U32Bytes(u));
      }
    }
    C3DObjManager model;
    ASSERT_TRUE(Import<CImportSTL>(model, scaled)) << scale;
    EXPECT_EQ(TotalFacets(model), 1312) << scale;
    EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetSize(), 722) << scale;
  }
}

// Binary triangles with a corner that is no finite number are left out,
// and the user is told how many.
TEST_F(StlTest, NonFiniteBinaryTrianglesAreLeftOut) {
  auto record = [](std::initializer_list<float> corners) {
    std::string r(12, '\0');
    for (float f : corners) r += U32Bytes(std::bit_cast<uint32_t>(f));
    return r + std::string(2, '\0');
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::string file = std::string(80, ' ') + U32Bytes(4) + record({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                           record({0, 0, 0, 1, 0, 0, 0, nan, 0}) + record({inf, 0, 0, 1, 0, 0, 0, 1, 0}) +
                           record({5, 0, 0, 6, 0, 0, 5, 1, -inf});
  C3DObjManager model;
  ASSERT_TRUE(Import<CImportSTL>(model, file));
  ASSERT_EQ(model.GetObjCount(), 1);
  EXPECT_EQ(TotalFacets(model), 1);
  for (const CVertex* v : *model.GetObjAt(0)->m_pVertices) EXPECT_TRUE(v->GetPosition().IsFinite());
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Faces of an unnamed file left out because their coordinates are not finite numbers: 3.");
}

// The export's progress steps once per triangle, so a model of quads fills
// the bar; the binary header still counts the triangles.
TEST_F(StlTest, ProgressStepsOncePerTriangle) {
  C3DObjManager model;
  C3DObject* o = NewObject(model, "quads");
  CVertexPtrArray& v = *o->m_pVertices;
  for (int i = 0; i < 40; ++i) {
    const float x = static_cast<float>(i);
    o->m_pFacets->AddFacet(v.AddNewVertex({x, 0, 0}), v.AddNewVertex({x + 1, 0, 0}), v.AddNewVertex({x + 1, 1, 0}),
                           v.AddNewVertex({x, 1, 0}));
  }
  for (int type : {CExportSTL::STL_TEXT, CExportSTL::STL_BINARY}) {
    CCountingProgressSink sink;
    CScopedProgressSink scope(&sink);
    const std::string bytes = Export<CExportSTL>(model, type);
    EXPECT_EQ(sink.upper, 80) << type;
    EXPECT_EQ(sink.last, 80) << type;
    if (type == CExportSTL::STL_BINARY) {
      EXPECT_EQ(U32At(bytes, 80), 80u);
    }
  }
}

TEST_F(StlTest, ADirectoryIsNoFile) {
  std::string dir = TestDataPath("stl");
  C3DObjManager model;
  EXPECT_THROW(ImportFile<CImportSTL>(model, dir), CFileException);
  EXPECT_EQ(model.GetObjCount(), 0);
}

TEST_F(StlTest, CancelAddsNothingAndIsNoSuccess) {
  CCountingProgressSink sink;
  sink.cancelAfter = 2;
  CScopedProgressSink scope(&sink);
  C3DObjManager model;
  EXPECT_FALSE(ImportFile<CImportSTL>(model, TestDataPath("stl/Wuson.stl")));
  EXPECT_EQ(model.GetObjCount(), 0);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

// A sink that cancels once the file has been read through: in the weld of
// the corners into a mesh, which follows the read.
class CCancelAfterReadSink : public CCountingProgressSink {
 public:
  void Show(int pos, bool final) override {
    CCountingProgressSink::Show(pos, final);
    if (final && readEnd < 0) readEnd = checks;
  }
  bool CheckCancel() override {
    ++checks;
    // The check in the read's own last position is the read's.
    return readEnd >= 0 && checks > readEnd + 1;
  }
  int readEnd = -1;
};

TEST_F(StlTest, CancelIsTakenWhileTheCornersAreWeldedIntoTheMesh) {
  // A binary file of 2 x 300 x 300 triangles on a grid: read in a moment,
  // welded into a mesh for longer.
  const char* tmp = std::getenv("TEST_TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/weld-cancel.stl";
  {
    const int n = 300;
    std::ofstream out(path, std::ios::binary);
    const std::string header(80, ' ');
    out.write(header.data(), 80);
    const uint32_t count = 2u * n * n;
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto corner = [&](int i, int j) {
      const float p[3] = {static_cast<float>(i), static_cast<float>(j), static_cast<float>((i * j) % 7)};
      out.write(reinterpret_cast<const char*>(p), 12);
    };
    const char normalAndNothing[12] = {};
    const char attribute[2] = {};
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        out.write(normalAndNothing, 12);
        corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
        out.write(attribute, 2);
        out.write(normalAndNothing, 12);
        corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        out.write(attribute, 2);
      }
  }
  CCancelAfterReadSink sink;
  CScopedProgressSink scope(&sink);
  C3DObjManager model;
  EXPECT_FALSE(ImportFile<CImportSTL>(model, path));
  EXPECT_EQ(model.GetObjCount(), 0);
  EXPECT_GE(sink.readEnd, 0) << "the read never reached its end";
  EXPECT_GT(sink.checks, sink.readEnd + 1) << "the weld never looked for the cancel";
  EXPECT_TRUE(m_messages.m_entries.empty());
  std::remove(path.c_str());
}

// A sink whose Cancel the user presses once the object read is in the
// model: after the weld's last look, in the last stretch of the read.
class CCancelOnceAddedSink : public CCountingProgressSink {
 public:
  explicit CCancelOnceAddedSink(const C3DObjManager& model) : m_model(model), m_before(model.GetObjCount()) {}
  bool CheckCancel() override {
    ++checks;
    return m_model.GetObjCount() > m_before;
  }

 private:
  const C3DObjManager& m_model;
  int m_before;
};

// A Cancel pressed after the weld's last look is still answered: the read
// adds nothing, tells nothing and is no success, and the model keeps what
// it held, on one thread and on several.
TEST_F(StlTest, ACancelPressedInTheLastStretchOfTheReadIsHonoured) {
  C3DObjManager source;
  AddGrid(source, 40);
  const struct {
    const char* what;
    std::string bytes;
    bool dxf;
  } files[] = {{"text STL", Export<CExportSTL>(source, CExportSTL::STL_TEXT), false},
               {"binary STL", Export<CExportSTL>(source, CExportSTL::STL_BINARY), false},
               {"DXF", Export<CExportDXF>(source), true}};
  for (const auto& file : files) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(testing::Message() << file.what << " on " << threads << " threads");
      const CScopedThreads use(threads);
      C3DObjManager model;
      const C3DObject* kept = AddTriangleAndQuad(model);
      CCancelOnceAddedSink sink(model);
      CScopedProgressSink scope(&sink);
      m_messages.m_entries.clear();
      EXPECT_FALSE(file.dxf ? Import<CImportDXF>(model, file.bytes) : Import<CImportSTL>(model, file.bytes));
      ASSERT_EQ(model.GetObjCount(), 1);
      EXPECT_EQ(model.GetObjAt(0), kept);
      EXPECT_EQ(sink.cancelledShown, 1);
      EXPECT_TRUE(m_messages.m_entries.empty());
    }
  }
}

}  // namespace
