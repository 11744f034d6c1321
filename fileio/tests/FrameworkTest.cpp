// The import and export drivers, the selection rules of the writers and
// the vertex numbering.

#include <gtest/gtest.h>

#include "FileioFixtures.h"

namespace {

// A small line format: an optional header line "count N", then objects of
// a vertex-count line followed by that many lines of one x value each.
// A negative count is a format error; a count of 99 asks to stop.
class CToyImport : public CImport {
 public:
  using CImport::CImport;
  // The header, when asked for, is a line such as "count 3"; the count starts after its
  // six-character "count " prefix, and -1 means the file gives no count.
  void ReadHeader(CArchive& ar, tagIMPORT_OPTION&, int* objectCount) override {
    *objectCount = -1;
    if (!withHeader) return;
    std::string line;
    ReadLine(ar, line);
    *objectCount = std::stoi(line.substr(6));
  }
  // Each record is a count line and then that many x values; a count of 99 sets the stop flag and
  // still reads one value, so the stopping object is complete.
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION&, BOOL* stop) override {
    int n = ReadIntLine(ar);
    if (n < 0) ThrowBadFormat();
    if (n == 99) {
      *stop = TRUE;
      n = 1;
    }
    // Held in a unique_ptr until returned, so the object is freed when a read throws partway
    // through its values.
    std::unique_ptr<C3DObject> obj(NewObject());
    for (int i = 0; i < n; ++i) obj->m_pVertices->AddNewVertex({static_cast<float>(ReadDoubleLine(ar)), 0, 0});
    return obj.release();
  }
  bool withHeader = false;
};

// Writes one byte per work item, with markers for header and trailer.
class CToyExport : public CExportPolymesh {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION&) override {
    WriteText(ar, "H");
    return TRUE;
  }
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override {
    const BOOL area = IsAreaOnly(model, option);
    for (C3DObject* obj : model->GetObjList()) {
      if (!WriteVertices(ar, obj, option, TRUE, area) || !WriteFacets(ar, obj, 7, option, TRUE, area)) return FALSE;
    }
    return TRUE;
  }
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION&) override {
    WriteText(ar, "T");
    return TRUE;
  }
  // Positions go through WorldPosition, so an object's matrix is applied and the stored
  // coordinates stay untouched.
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION&) override {
    TVECTOR p = WorldPosition(m_pObject, v);
    WriteText(ar, FormatC("v%g,%g,%g;", p.x, p.y, p.z));
  }
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION&) override {
    EXPECT_EQ(context, 7);
    WriteText(ar, "f");
    // Corners are written by their VertexNumber, the running number across all written objects,
    // not by the vertex's own index.
    for (int i = 0; i < f->GetCount(); ++i) WriteText(ar, FormatC("%d", VertexNumber(f->GetVertex(i))));
    WriteText(ar, ";");
  }
};

class FrameworkTest : public CFileioTest {};

}  // namespace

// An empty input is refused quietly, without a message, a progress bar or an object.
TEST_F(FrameworkTest, EmptyFileGivesFalseWithoutMessageOrProgress) {
  CCountingProgressSink sink;
  CScopedProgressSink scope(&sink);
  C3DObjManager model;
  CToyImport reader(m_prefs);
  tagIMPORT_OPTION option;
  EXPECT_FALSE(ImportBytes(reader, model, {}, option));
  EXPECT_TRUE(m_messages.m_entries.empty());
  EXPECT_EQ(sink.begins, 0);
  EXPECT_EQ(model.GetObjCount(), 0);
}

TEST_F(FrameworkTest, ImportReadsObjectsUntilTheEndOrTheCount) {
  CCountingProgressSink sink;
  CScopedProgressSink scope(&sink);
  {
    C3DObjManager model;
    CToyImport reader(m_prefs);
    tagIMPORT_OPTION option;
    option.caption = "Loading...";
    // Objects without vertices are kept when the file gives no count.
    EXPECT_TRUE(ImportBytes(reader, model, Bytes("2\n1.5\n2.5\n0\n1\n-3\n"), option));
    EXPECT_EQ(model.GetObjCount(), 3);
    EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetAt(1)->x, 2.5f);
    EXPECT_EQ(sink.caption, "Loading...");
    EXPECT_EQ(sink.ends, sink.begins);
  }
  {
    C3DObjManager model;
    CToyImport reader(m_prefs);
    reader.withHeader = true;
    tagIMPORT_OPTION option;
    // With a count, an empty record is dropped but counts; the fourth
    // object is beyond the count.
    EXPECT_TRUE(ImportBytes(reader, model, Bytes("count 3\n1\n1\n0\n1\n2\n1\n3\n"), option));
    ASSERT_EQ(model.GetObjCount(), 2);
    EXPECT_EQ(model.GetObjAt(1)->m_pVertices->GetAt(0)->x, 2.0f);
  }
  {
    C3DObjManager model;
    CToyImport reader(m_prefs);
    tagIMPORT_OPTION option;
    // The first record gives one object; 99 stops the import after reading one value (4), so "1/5"
    // is left unread.
    EXPECT_TRUE(ImportBytes(reader, model, Bytes("1\n1\n99\n4\n1\n5\n"), option));
    EXPECT_EQ(model.GetObjCount(), 2);  // the stop flag ended the import after its object
  }
}

TEST_F(FrameworkTest, FailureKeepsEarlierObjectsAndIsReported) {
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"1\n1\n-1\n", "an unnamed file has a bad format."},
      {"1\n1\n3\n1\n", "An attempt was made to read past the end of an unnamed file."},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    CToyImport reader(m_prefs);
    tagIMPORT_OPTION option;
    m_messages.m_entries.clear();
    EXPECT_FALSE(ImportBytes(reader, model, Bytes(c.text), option)) << c.text;
    EXPECT_EQ(model.GetObjCount(), 1);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, c.message);

    // Read from a file, the report names it, also for the reader's own
    // failure, which is thrown without a name.
    CDiskFile disk("toy.txt", Bytes(c.text));
    CFile file(disk.Path(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CScopedMessageSink scope(&m_messages);
    C3DObjManager named;
    CToyImport fileReader(m_prefs);
    m_messages.m_entries.clear();
    EXPECT_FALSE(fileReader.Import(ar, &named, option)) << c.text;
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    std::string expected = c.message;
    // "an unnamed file" has 15 characters, so exactly that phrase is replaced by the path.
    expected.replace(expected.find("an unnamed file"), 15, disk.Path());
    EXPECT_EQ(m_messages.m_entries[0].text, expected);
  }
}

TEST_F(FrameworkTest, ExportOfNothingWritesNothing) {
  C3DObjManager model;
  CToyExport writer;
  tagEXPORT_OPTION option;
  // Returns nullopt because Export gives FALSE for a model without objects, and again below when
  // its only object is unselected and selectedOnly is set.
  EXPECT_FALSE(ExportBytes(writer, model, option).has_value());
  AddTriangleAndQuad(model)->SetSelected(FALSE);
  option.selectedOnly = TRUE;
  EXPECT_FALSE(ExportBytes(writer, model, option).has_value());
}

TEST_F(FrameworkTest, ExportProgressStepsAndCancel) {
  // Items are vertices plus facets: 6 + 2 from the triangle and quad, plus items - 8 points. The
  // bar's upper bound is capped at 100, so 37 gives 37 steps and 5000 gives 100.
  for (const int items : {37, 5000}) {
    CCountingProgressSink sink;
    CScopedProgressSink scope(&sink);
    C3DObjManager model;
    AddTriangleAndQuad(model);  // 6 vertices + 2 facets; the points make the rest
    AddPoints(model, items - 8);
    CToyExport writer;
    tagEXPORT_OPTION option;
    option.caption = "Exporting";
    auto bytes = ExportBytes(writer, model, option);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(writer.m_itemCount, items);
    EXPECT_EQ(sink.upper, std::min(items, 100));
    EXPECT_EQ(sink.last, sink.upper);
    EXPECT_EQ(AsText(*bytes).back(), 'T');
    EXPECT_EQ(sink.ends, 1);
  }
  CCountingProgressSink sink;
  // CheckCancel turns true on its fourth call, partway through the eight items; the export then
  // fails, yet End is still called exactly once.
  sink.cancelAfter = 3;
  CScopedProgressSink scope(&sink);
  C3DObjManager model;
  AddTriangleAndQuad(model);
  CToyExport writer;
  tagEXPORT_OPTION option;
  auto bytes = ExportBytes(writer, model, option);
  EXPECT_FALSE(bytes.has_value());
  EXPECT_EQ(sink.ends, 1);
}

TEST_F(FrameworkTest, PolymeshWritesWorldPositionsAndNumbersWithoutTouchingIndices) {
  C3DObjManager model;
  C3DObject* first = AddTriangleAndQuad(model, "a");
  C3DObject* second = AddTriangleAndQuad(model, "b");
  tagTMATRIX shift;
  shift.SetTranslate({10, 0, 0});
  second->m_matrix = shift;
  for (C3DObject* obj : model.GetObjList())
    for (CVertex* v : *obj->m_pVertices) v->index = 1000;

  CToyExport writer;
  tagEXPORT_OPTION option;
  int vertices = 0, facets = 0;
  // Each object gives 6 vertices and 3 counted facets (triangle 1, quad 2), so 12 and 6 for the
  // two.
  writer.CountPolymesh(&model, option, &vertices, &facets, TRUE);
  EXPECT_EQ(vertices, 12);
  EXPECT_EQ(facets, 6);  // quads count twice here
  // The first object's six vertices take numbers 0 to 5, so the second object starts at 6.
  EXPECT_EQ(writer.VertexNumber(second->m_pVertices->GetAt(0)), 6);
  std::string text = AsText(*ExportBytes(writer, model, option));
  EXPECT_EQ(text,
            "Hv0,0,0;v1,0,0;v0,1,0;v2,0,0.5;v2,1,0.5;v1,1,0;f012;f1345;"
            "v10,0,0;v11,0,0;v10,1,0;v12,0,0.5;v12,1,0.5;v11,1,0;f678;f791011;T");
  for (C3DObject* obj : {first, second})
    for (CVertex* v : *obj->m_pVertices) EXPECT_EQ(v->index, 1000);
}

TEST_F(FrameworkTest, SelectionRulesOfThePolymeshWriters) {
  C3DObjManager model;
  C3DObject* first = AddTriangleAndQuad(model, "a");
  C3DObject* second = AddTriangleAndQuad(model, "b");
  C3DObject* third = AddTriangleAndQuad(model, "c");
  third->SetSelected(FALSE);
  CToyExport writer;
  tagEXPORT_OPTION option;
  option.selectedOnly = TRUE;
  // Each selected object has 6 vertices and 2 facets, 8 items; the unselected third adds nothing.
  EXPECT_EQ(writer.CountItems(&model, option), 16);  // the two selected objects whole

  // A selected area in the first object: only selected vertices and facets
  // whose corners are all selected, and nothing of the second object.
  for (int i : {0, 1, 2, 3}) first->m_pVertices->GetAt(i)->SetSelected(TRUE);
  // A selected vertex of an unselected object is not counted.
  third->m_pVertices->GetAt(0)->SetSelected(TRUE);
  // Vertices 0 to 3 are selected; the triangle (0,1,2) has every corner selected, while the quad
  // uses vertices 4 and 5 as well, so 4 vertices and 1 facet.
  EXPECT_EQ(writer.CountItems(&model, option), 5);
  int vertices = 0, facets = 0;
  writer.CountPolymesh(&model, option, &vertices, &facets, FALSE);
  EXPECT_EQ(vertices, 4);
  EXPECT_EQ(facets, 1);
  EXPECT_EQ(AsText(*ExportBytes(writer, model, option)), "Hv0,0,0;v1,0,0;v0,1,0;v2,0,0.5;f012;T");
  EXPECT_EQ(CExport::CountFacets(&model, option, true), 1);
  option.selectedOnly = FALSE;
  // With every object counted, 9 is three objects at three each, which fits the quad counting as
  // two.
  EXPECT_EQ(CExport::CountFacets(&model, option, true), 9);
  (void)second;
}

TEST(VertexNumbering, ManyVerticesKeepTheirNumbers) {
  std::vector<CVertex> vertices(100000);
  CVertexNumbering numbers;
  // Numbers are handed out in order of first Add; adding a vertex again returns its existing
  // number and adds nothing.
  for (size_t i = 0; i < vertices.size(); ++i) EXPECT_EQ(numbers.Add(&vertices[i]), static_cast<int32_t>(i));
  EXPECT_EQ(numbers.Add(&vertices[5]), 5);
  EXPECT_EQ(numbers.GetCount(), 100000);
  for (size_t i = 0; i < vertices.size(); i += 997) EXPECT_EQ(numbers.Find(&vertices[i]), static_cast<int32_t>(i));
  CVertex other;
  EXPECT_EQ(numbers.Find(&other), -1);
  // Clear forgets every vertex, so numbering starts again at 0.
  numbers.Clear();
  EXPECT_EQ(numbers.Find(&vertices[0]), -1);
  EXPECT_EQ(numbers.Add(&vertices[7]), 0);
}

#include "fileio/Bin3DFile.h"
#include "fileio/PointCloudFile.h"
#include "fileio/ZelvaneFile.h"

TEST_F(FrameworkTest, EveryReaderRefusesEmptyFilesAndDirectories) {
  std::vector<std::unique_ptr<CImport>> readers;
  readers.push_back(std::make_unique<CImportZelvane>(m_prefs));
  readers.push_back(std::make_unique<CImportBin3D>(m_prefs));
  readers.push_back(std::make_unique<CImportPG>(m_prefs));
  for (auto& reader : readers) {
    C3DObjManager model;
    tagIMPORT_OPTION option;
    m_messages.m_entries.clear();
    EXPECT_FALSE(ImportBytes(*reader, model, {}, option));
    EXPECT_TRUE(m_messages.m_entries.empty());

    // A folder opened as a file: either the open or the read fails, and
    // neither takes the program down.
    try {
      CFile folder(::testing::TempDir(), CFile::modeRead);
      CArchive ar(&folder, CArchive::load);
      CScopedMessageSink scope(&m_messages);
      EXPECT_FALSE(reader->Import(ar, &model, option));
    } catch (const CFileException&) {
    }
    EXPECT_EQ(model.GetObjCount(), 0);
  }
}
