// Point-cloud text files: the three separators, what is written of meshes
// and of point clouds, reading lines of every kind, and a comma locale.

#include <gtest/gtest.h>

#include <clocale>

#include "FileioFixtures.h"
#include "fileio/PointCloudFile.h"
#include "platform/testsupport/CommaLocale.h"

namespace {

class PointCloudFileTest : public CFileioTest {
 protected:
  std::optional<std::string> Write(C3DObjManager& model, int separator, BOOL selectedOnly = FALSE) {
    CExportPG writer;
    tagEXPORT_OPTION option;
    option.separator = separator;
    option.selectedOnly = selectedOnly;
    auto bytes = ExportBytes(writer, model, option);
    if (!bytes) return std::nullopt;
    return AsText(*bytes);
  }
  BOOL Read(C3DObjManager& model, const std::string& text) {
    CImportPG reader(m_prefs);
    tagIMPORT_OPTION option;
    option.foreColor = 0x010203;
    option.faceColor = 0x040506;
    return ImportBytes(reader, model, Bytes(text), option);
  }
};

}  // namespace

TEST(PointCloudLines, Patterns) {
  const struct {
    const char* line;
    bool point;
    TVECTOR p;
  } cases[] = {
      {"1,2,3", true, {1, 2, 3}},
      {"1 2 3", true, {1, 2, 3}},
      {"1\t2\t3", true, {1, 2, 3}},
      {"1.5e2,-2,3", true, {150, -2, 3}},
      {"-0.25 1e-3 +7", true, {-0.25f, 0.001f, 7}},
      {"1.5e2, -2 ,3", false, {}},
      {"1;2;3", false, {}},
      {"1,2", false, {}},
      {"x y z", false, {}},
      {"", false, {}},
      {"4,5,6,7", true, {4, 5, 6}},
  };
  for (const auto& c : cases) {
    TVECTOR p;
    EXPECT_EQ(CImportPG::ParsePoint(c.line, p), c.point ? TRUE : FALSE) << c.line;
    if (c.point) {
      EXPECT_TRUE(p.IsIdentical(c.p)) << c.line;
    }
  }
}

TEST_F(PointCloudFileTest, WrittenLinesForEachSeparator) {
  C3DObjManager model;
  C3DObject* obj = NewObject(model);
  CVertex* a = obj->m_pVertices->AddNewVertex({1, 2.5f, -3});
  CVertex* b = obj->m_pVertices->AddNewVertex({0, 0, 0});
  CVertex* c = obj->m_pVertices->AddNewVertex({0, 1, 0});
  obj->m_pVertices->AddNewVertex({7, 7, 7});  // no facet: a leftover of the mesh
  obj->m_pFacets->AddFacet(a, b, c, nullptr);
  obj->m_matrix.SetTranslate({0, 0, 0.5f});
  EXPECT_EQ(Write(model, 1), "1.000000 2.500000 -2.500000\r\n0.000000 0.000000 0.500000\r\n"
                             "0.000000 1.000000 0.500000\r\n");
  EXPECT_EQ(Write(model, 2)->substr(0, 29), "1.000000\t2.500000\t-2.500000\r\n");
  EXPECT_EQ(Write(model, 0)->substr(0, 29), "1.000000,2.500000,-2.500000\r\n");
  EXPECT_EQ(Write(model, 7)->substr(0, 29), "1.000000,2.500000,-2.500000\r\n");
}

TEST_F(PointCloudFileTest, ObjectsWithoutFacetsWriteTheirVertices) {
  C3DObjManager model;
  AddPoints(model, 3);
  EXPECT_EQ(Write(model, 0), "0.000000,0.500000,-1.000000\r\n1.000000,0.500000,-1.000000\r\n"
                             "2.000000,0.500000,-1.000000\r\n");
  // Selected area of the selected objects only.
  AddTriangleAndQuad(model)->m_pVertices->GetAt(4)->SetSelected(TRUE);
  model.GetObjAt(0)->SetSelected(FALSE);
  EXPECT_EQ(Write(model, 1, TRUE), "2.000000 1.000000 0.500000\r\n");
  // A selection of loose vertices only writes nothing: no file.
  C3DObjManager loose;
  C3DObject* obj = AddTriangleAndQuad(loose, "tq", true);
  obj->m_pVertices->GetAt(6)->SetSelected(TRUE);
  EXPECT_EQ(Write(loose, 0, TRUE), std::nullopt);
}

TEST_F(PointCloudFileTest, ReadsEveryLineEndAndSkipsWhatIsNoPoint) {
  C3DObjManager model;
  ASSERT_TRUE(Read(model, "X,Y,Z\r\n  1,2,3\r\n\r\n4 5 6\n7\t8\t9\r10,11\n" + std::string(300, '9') + ",1,2\n-1,-2,-3"));
  ASSERT_EQ(model.GetObjCount(), 1);
  const C3DObject* obj = model.GetObjAt(0);
  ASSERT_EQ(obj->m_pVertices->GetSize(), 4);
  EXPECT_TRUE(obj->m_pVertices->GetAt(2)->GetPosition().IsIdentical({7, 8, 9}));
  EXPECT_TRUE(obj->m_pVertices->GetAt(3)->GetPosition().IsIdentical({-1, -2, -3}));
  EXPECT_EQ(obj->m_pFacets->GetSize(), 0);
  EXPECT_EQ(obj->GetForeColor(), 0x010203u);
  EXPECT_EQ(obj->GetFaceColor(), 0x040506u);

  C3DObjManager empty;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Read(empty, ""));
  EXPECT_EQ(empty.GetObjCount(), 0);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

// A file whose lines hold no point (2D points, other separators, bytes
// that are no text) adds no object, is no success, and the user is told
// why.
TEST_F(PointCloudFileTest, AFileWithoutAPointAddsNoObjectAndSaysSo) {
  for (const std::string& text : {std::string("no points here\n"), std::string("1,2\n3,4\n5,6\n"),
                                   std::string("1:2:3\n4:5:6\n"), std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10)}) {
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Read(model, text)) << text;
    EXPECT_EQ(model.GetObjCount(), 0) << text;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << text;
    EXPECT_EQ(m_messages.m_entries[0].text,
              "No line of an unnamed file holds a point: three numbers separated by commas, blanks or tabs. Nothing was "
              "added.");
  }
  // Points that are all no finite number: that is what the user is told.
  C3DObjManager model;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Read(model, "nan,1,2\n"));
  EXPECT_EQ(model.GetObjCount(), 0);
  ASSERT_EQ(m_messages.m_entries.size(), 2u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Points of an unnamed file left out because their coordinates are not finite numbers: 1.");
  EXPECT_EQ(m_messages.m_entries[1].text, "No facet and no point of an unnamed file could be kept. Nothing was added.");
}

// A UTF-8 byte-order mark is no part of the first line. A 0 byte ends no
// line: the columns after it are no new point; and a number that runs into
// a control byte is damaged, which leaves its line out rather than giving a
// point of its first digits.
TEST_F(PointCloudFileTest, ByteOrderMarkZeroBytesAndControlBytes) {
  const std::string nul(1, '\0');
  const struct {
    std::string text;
    std::vector<TVECTOR> points;
  } cases[] = {
      {"\xEF\xBB\xBF" "1,2,3\n4,5,6\n", {{1, 2, 3}, {4, 5, 6}}},
      {"\xEF\xBB\xBF" "1 2 3", {{1, 2, 3}}},
      {"1,2,3\n1.5 2.5 3.5 " + nul + "1164 32 19 11\n", {{1, 2, 3}, {1.5f, 2.5f, 3.5f}}},
      {"1,2,3" + nul + "4,5,6\n7,8,9\n", {{7, 8, 9}}},
      {"1,2,3\n4,5,6\x10" "7\n7,8,9\n", {{1, 2, 3}, {7, 8, 9}}},
      {"1 2 3\x01\n4\t5\t6\x1b\n7 8 9\r\n", {{7, 8, 9}}},
      {"1 2\x10" "5 3\n", {}},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    Read(model, c.text);
    std::vector<TVECTOR> points;
    if (model.GetObjCount() == 1) {
      for (const CVertex* v : *model.GetObjAt(0)->m_pVertices) points.push_back(v->GetPosition());
    }
    ASSERT_EQ(points.size(), c.points.size()) << c.text;
    for (size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(points[i].IsIdentical(c.points[i])) << c.text << " " << i;
  }
}

// Points with a coordinate that is no finite number never reach the model;
// the user is told how many were left out.
TEST_F(PointCloudFileTest, NonFinitePointsAreLeftOut) {
  C3DObjManager model;
  ASSERT_TRUE(Read(model, "1,2,3\nnan,5,7\ninf 1 2\n4 5 6\n1e39\t0\t0\n-INFINITY,0,0\n7,8,9\n"));
  ASSERT_EQ(model.GetObjCount(), 1);
  const CVertexPtrArray& v = *model.GetObjAt(0)->m_pVertices;
  ASSERT_EQ(v.GetSize(), 3);
  EXPECT_TRUE(v[1]->GetPosition().IsIdentical({4, 5, 6}));
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Points of an unnamed file left out because their coordinates are not finite numbers: 4.");
}

TEST_F(PointCloudFileTest, RoundTripWithEverySeparatorUnderACommaLocale) {
  CCommaLocale locale;
  ASSERT_TRUE(locale.ok()) << "de_DE.UTF-8 is not installed";
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model);
  obj->m_matrix.SetTranslate({0.125f, -1000.5f, 3});
  for (int separator : {0, 1, 2}) {
    std::string text = Write(model, separator).value();
    EXPECT_EQ(text.find(".125000"), 0u + 1) << text;
    C3DObjManager back;
    ASSERT_TRUE(Read(back, text));
    ASSERT_EQ(back.GetObjAt(0)->m_pVertices->GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
      TVECTOR expected = obj->m_matrix.Transform(obj->m_pVertices->GetAt(i)->GetPosition());
      EXPECT_TRUE(back.GetObjAt(0)->m_pVertices->GetAt(i)->GetPosition().IsIdentical(expected)) << i;
    }
  }
}
