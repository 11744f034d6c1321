// The native document file: the writer's bytes, round trips, files of the
// older versions and of the earlier product, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "FileioFixtures.h"
#include "fileio/ZelvaneFile.h"
#include "platform/StringTable.h"

namespace {

class ZelvaneFileTest : public CFileioTest {
 protected:
  std::vector<uint8_t> Save(C3DObjManager& model, BOOL selectedOnly = FALSE) {
    CExportZelvane writer;
    tagEXPORT_OPTION option;
    option.selectedOnly = selectedOnly;
    option.backColor[0] = 0x112233;
    option.backColor[1] = 0x445566;
    auto bytes = ExportBytes(writer, model, option);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>{});
  }
  // Reads a file named `name` holding `bytes` through the native reader.
  BOOL Open(C3DObjManager& model, const std::vector<uint8_t>& bytes, tagIMPORT_OPTION& option,
            const std::string& name = "model.zvx", uint32_t* version = nullptr) {
    CDiskFile disk(name, bytes);
    CFile file(disk.Path(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CScopedMessageSink scope(&m_messages);
    CImportZelvane reader(m_prefs);
    BOOL ok = reader.ImportFile(ar, &model, option);
    if (version != nullptr) *version = reader.GetVersion();
    return ok;
  }

  // The header of an older file and its object count.
  static CBytes OldHeader(const char* ident, uint32_t version, int32_t count, COLORREF back = 0x00FF0000) {
    CBytes b;
    b.field(ident, 32).i32(ZelvaneFile::kMagic).i32(version);
    if (version >= 5) b.i32(back);
    b.i32(count);
    return b;
  }
  // An object record of an older version: identity matrix shifted by dx,
  // the triangle-and-quad mesh, and the trailing fields of the version.
  static void OldObject(CBytes& b, uint32_t version, float dx, COLORREF face, COLORREF line) {
    b.i32(ZelvaneFile::kObjectTag);
    for (int i = 0; i < 16; ++i) b.f64(i == 12 ? dx : (i % 5 == 0 ? 1.0 : 0.0));
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0.5}, {2, 1, 0.5}, {1, 1, 0}};
    b.i32(ZelvaneFile::kVertexTag).i32(6);
    for (const auto& v : p) {
      b.f64(v[0]).f64(v[1]).f64(v[2]);
      if (version == 6) b.f64(9).f64(9).f64(9);
    }
    b.i32(ZelvaneFile::kFacetTag).i32(2).i32(0).i32(1).i32(2).i32(-1).i32(1).i32(3).i32(4).i32(5);
    if (version >= 2) b.i32(0);  // not selected
    if (version >= 3) b.i32(face);
    if (version >= 4) b.i32(line);
  }

  // Every facet of the object carries its face colour.
  static void ExpectFacetsColoured(const C3DObject* obj, COLORREF colour) {
    ASSERT_GT(obj->m_pFacets->GetSize(), 0);
    for (const CFacet* f : *obj->m_pFacets) EXPECT_EQ(f->colour, colour);
  }

  static void ExpectTriangleAndQuad(const C3DObject* obj) {
    ASSERT_EQ(obj->m_pVertices->GetSize(), 6);
    ASSERT_EQ(obj->m_pFacets->GetSize(), 2);
    EXPECT_EQ(obj->m_pFacets->GetAt(0)->GetCount(), 3);
    EXPECT_EQ(obj->m_pFacets->GetAt(1)->GetCount(), 4);
    EXPECT_EQ(obj->m_pFacets->GetAt(1)->GetVertex(1)->GetPosition().z, 0.5f);
    EXPECT_EQ(obj->m_pFacets->GetAt(1)->GetVertex(1), obj->m_pVertices->GetAt(3));
    EXPECT_EQ(obj->m_pVertices->GetAt(1)->GetFacetCount(), 2);
  }
};

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

}  // namespace

TEST_F(ZelvaneFileTest, WrittenBytesOfATriangleAndAQuad) {
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model, "part");
  obj->m_name.group = "grp";
  obj->m_name.groupNumber = 4;
  std::vector<uint8_t> b = Save(model);

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Zelvane Data File");
  for (size_t i = 17; i < 32; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(I32At(b, 32), 0x49494949);
  EXPECT_EQ(I32At(b, 36), 190);
  EXPECT_EQ(I32At(b, 40), 0x112233);
  EXPECT_EQ(I32At(b, 44), 0x445566);
  EXPECT_EQ(I32At(b, 48), 1);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 52, b.begin() + 56), (std::vector<uint8_t>{0x20, 0x54, 0x41, 0x4D}));
  // matrix 128, "part" 5, "grp" 4, group number 4, direction 24, four words
  size_t at = 56 + 128 + 5 + 4 + 4 + 24 + 16;
  EXPECT_EQ(b[56 + 128], 4);
  EXPECT_EQ(I32At(b, 56 + 128 + 9), 4);
  EXPECT_EQ(I32At(b, at), 0x56455254);
  EXPECT_EQ(I32At(b, at + 4), 6);
  at += 8 + 6 * 24;
  EXPECT_EQ(I32At(b, at), 0x46414345);
  EXPECT_EQ(I32At(b, at + 4), 2);
  const int32_t facets[8] = {0, 1, 2, -1, 1, 3, 4, 5};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(I32At(b, at + 8 + 4 * i), facets[i]);
  EXPECT_EQ(b.size(), at + 8 + 32);
}

TEST_F(ZelvaneFileTest, RoundTripKeepsEveryField) {
  C3DObjManager model;
  AddTriangleAndQuad(model, "first");
  C3DObject* obj = AddTriangleAndQuad(model, std::string(300, 'n'));
  obj->m_name.group = "group";
  obj->m_name.groupNumber = 7;
  obj->m_name.shown = FALSE;
  obj->m_direction = {0, 0, 1};
  obj->SetForeColor(0x0000FF);
  obj->SetFaceColor(0x00FF00);
  obj->SetSelected(FALSE);
  obj->m_matrix.SetTranslate({1.5f, -2, 3});
  for (CVertex* v : *obj->m_pVertices) v->index = 77;
  std::vector<uint8_t> bytes = Save(model);
  for (CVertex* v : *obj->m_pVertices) EXPECT_EQ(v->index, 77);

  C3DObjManager back;
  tagIMPORT_OPTION option;
  uint32_t version = 0;
  ASSERT_TRUE(Open(back, bytes, option, "model.zvx", &version));
  EXPECT_EQ(version, 190u);
  EXPECT_EQ(option.backColor[0], 0x112233u);
  EXPECT_EQ(option.backColor[1], 0x445566u);
  ASSERT_EQ(back.GetObjCount(), 2);
  EXPECT_EQ(back.GetObjAt(0)->m_name.name, "first");
  const C3DObject* got = back.GetObjAt(1);
  ExpectTriangleAndQuad(got);
  EXPECT_EQ(got->m_name.name, std::string(300, 'n'));
  EXPECT_EQ(got->m_name.group, "group");
  EXPECT_EQ(got->m_name.groupNumber, 7);
  EXPECT_EQ(got->m_name.shown, FALSE);
  EXPECT_TRUE(got->m_direction.IsIdentical({0, 0, 1}));
  EXPECT_EQ(got->GetForeColor(), 0x0000FFu);
  EXPECT_EQ(got->GetFaceColor(), 0x00FF00u);
  EXPECT_EQ(got->m_pFacets->GetAt(1)->colour, 0x00FF00u);
  EXPECT_FALSE(got->IsSelected());
  EXPECT_EQ(got->m_matrix, obj->m_matrix);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(ZelvaneFileTest, SelectedAreaIsRenumberedFromZero) {
  C3DObjManager model;
  C3DObject* whole = AddTriangleAndQuad(model, "whole");
  C3DObject* area = AddTriangleAndQuad(model, "area");
  AddTriangleAndQuad(model, "unselected")->SetSelected(FALSE);
  // The quad's corners only: vertices 1, 3, 4, 5 become 0..3.
  for (int i : {1, 3, 4, 5}) area->m_pVertices->GetAt(i)->SetSelected(TRUE);
  std::vector<uint8_t> bytes = Save(model, TRUE);
  EXPECT_EQ(I32At(bytes, 48), 2);

  C3DObjManager back;
  tagIMPORT_OPTION option;
  ASSERT_TRUE(Open(back, bytes, option));
  ASSERT_EQ(back.GetObjCount(), 2);
  ExpectTriangleAndQuad(back.GetObjAt(0));
  const C3DObject* got = back.GetObjAt(1);
  ASSERT_EQ(got->m_pVertices->GetSize(), 4);
  ASSERT_EQ(got->m_pFacets->GetSize(), 1);
  const CFacet* quad = got->m_pFacets->GetAt(0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(quad->GetVertex(i), got->m_pVertices->GetAt(i));
  EXPECT_TRUE(got->m_pVertices->GetAt(3)->GetPosition().IsIdentical({1, 1, 0}));
  (void)whole;
}

TEST_F(ZelvaneFileTest, FilesOfTheEarlierProductAndOlderVersions) {
  // Version 3 of the earlier product: no background word, selected flag and
  // face colour after each record; line colour from the request; names
  // from the file title.
  {
    CBytes b = OldHeader("Vexmor Data File", 3, 2);
    OldObject(b, 3, 0, 0x123456, 0);
    OldObject(b, 3, 5, 0x654321, 0);
    C3DObjManager model;
    tagIMPORT_OPTION option;
    option.foreColor = 0x0A0B0C;
    option.backColor[0] = option.backColor[1] = 0x777777;
    ASSERT_TRUE(Open(model, b.b, option, "title.vmr"));
    ASSERT_EQ(model.GetObjCount(), 2);
    EXPECT_EQ(model.GetObjAt(0)->m_name.name, "title-0");
    EXPECT_EQ(model.GetObjAt(1)->m_name.name, "title-1");
    EXPECT_EQ(model.GetObjAt(1)->GetFaceColor(), 0x654321u);
    // The face colour follows the facets in the file, yet the facets carry it.
    ExpectFacetsColoured(model.GetObjAt(0), 0x123456u);
    ExpectFacetsColoured(model.GetObjAt(1), 0x654321u);
    EXPECT_EQ(model.GetObjAt(1)->GetForeColor(), 0x0A0B0Cu);
    EXPECT_EQ(model.GetObjAt(1)->m_matrix[12], 5.0f);
    EXPECT_FALSE(model.GetObjAt(0)->IsSelected());
    EXPECT_EQ(option.backColor[0], 0x777777u);  // no background in version 3
    ExpectTriangleAndQuad(model.GetObjAt(1));
  }
  // Version 5: one background word for both; one object takes the title.
  {
    CBytes b = OldHeader("Zelvane Data File", 5, 1, 0x00FF0000);
    OldObject(b, 5, 0, 0x123456, 0x00AA00);
    C3DObjManager model;
    tagIMPORT_OPTION option;
    ASSERT_TRUE(Open(model, b.b, option, "one.part.zvx"));
    EXPECT_EQ(option.backColor[0], 0x00FF0000u);
    EXPECT_EQ(option.backColor[1], 0x00FF0000u);
    ASSERT_EQ(model.GetObjCount(), 1);
    EXPECT_EQ(model.GetObjAt(0)->m_name.name, "one.part");
    EXPECT_EQ(model.GetObjAt(0)->GetForeColor(), 0x00AA00u);
    ExpectFacetsColoured(model.GetObjAt(0), 0x123456u);
  }
  // Version 6: three more doubles per vertex are skipped.
  {
    CBytes b = OldHeader("Zelvane Data File", 6, 1);
    OldObject(b, 6, 0, 0x123456, 0x00AA00);
    C3DObjManager model;
    tagIMPORT_OPTION option;
    ASSERT_TRUE(Open(model, b.b, option));
    ASSERT_EQ(model.GetObjCount(), 1);
    ExpectTriangleAndQuad(model.GetObjAt(0));
    EXPECT_EQ(model.GetObjAt(0)->GetFaceColor(), 0x123456u);
  }
  // Versions 0 and 1: selected, the default face colour of a new object.
  {
    CBytes b = OldHeader("Zelvane Data File", 1, 1);
    OldObject(b, 1, 0, 0, 0);
    C3DObjManager model;
    tagIMPORT_OPTION option;
    ASSERT_TRUE(Open(model, b.b, option));
    ASSERT_EQ(model.GetObjCount(), 1);
    EXPECT_TRUE(model.GetObjAt(0)->IsSelected());
    EXPECT_EQ(model.GetObjAt(0)->GetFaceColor(), m_prefs.faceColor);
    ExpectFacetsColoured(model.GetObjAt(0), m_prefs.faceColor);
  }
}

TEST_F(ZelvaneFileTest, RefusedAndDamagedFiles) {
  C3DObjManager source;
  AddTriangleAndQuad(source);
  const std::vector<uint8_t> good = Save(source);

  auto patched = [&](size_t at, const std::vector<uint8_t>& with) {
    std::vector<uint8_t> b = good;
    std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // The report names the file, as the end of the file does.
  const std::string badFormat = CDiskFile::Folder() + "model.zvx has a bad format.";
  // Damage within the one record is told as that record's, by its number
  // and name.
  const std::string firstRunsPastTheEnd = "Object 1 (\"tq\") of 1 in " + CDiskFile::Folder() +
                                          "model.zvx runs past the end of the file: the file is cut short or the "
                                          "object is damaged. Nothing was added.";
  const std::string firstDamaged =
      "Object 1 (\"tq\") of 1 in " + CDiskFile::Folder() + "model.zvx is damaged. Nothing was added.";
  const size_t vertexCountAt = 56 + 128 + 3 + 1 + 4 + 24 + 16 + 4;  // after the vertex tag
  const size_t facetsAt = vertexCountAt + 4 + 6 * 24 + 8;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"version 191", patched(36, {191, 0, 0, 0}), badFormat},
      {"version beyond 2^31", patched(36, {0, 0, 0, 0x80}), badFormat},
      {"other identification", patched(0, {'X'}), badFormat},
      {"identification without terminator", patched(17, std::vector<uint8_t>(15, 'x')), badFormat},
      {"magic", patched(32, {0x49, 0x49, 0x49, 0x48}), badFormat},
      {"negative object count", patched(48, {0xFF, 0xFF, 0xFF, 0xFF}), badFormat},
      // A count beyond the end of the file reads as a file cut within
      // its one record, or that record damaged.
      {"vertex count beyond the file", patched(vertexCountAt, {0xFF, 0xFF, 0xFF, 0x7F}), firstRunsPastTheEnd},
      {"corner beyond the vertices", patched(facetsAt, {6, 0, 0, 0}), firstDamaged},
      {"negative corner", patched(facetsAt + 4, {0xFE, 0xFF, 0xFF, 0xFF}), firstDamaged},
      {"two corners", patched(facetsAt + 8, {0xFF, 0xFF, 0xFF, 0xFF}), firstDamaged},
      // A coordinate or a placement that is no finite float: the record
      // cannot be read, as with a corner outside it.
      {"coordinate not a number", patched(vertexCountAt + 4 + 24, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), firstDamaged},
      {"coordinate beyond the float range", patched(vertexCountAt + 4 + 64, {29, 74, 156, 244, 135, 130, 7, 72}),
       firstDamaged},
      {"infinite placement", patched(56 + 12 * 8, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}), firstDamaged},
      {"cut in the facets", std::vector<uint8_t>(good.begin(), good.end() - 3), firstRunsPastTheEnd},
      // The record reads short: the bytes it leaves are no more objects.
      {"facet count lowered", patched(facetsAt - 4, {1, 0, 0, 0}), firstDamaged},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 40),
       "An attempt was made to read past the end of " + CDiskFile::Folder() + "model.zvx."},
  };
  for (const auto& c : cases) {
    C3DObjManager model;
    tagIMPORT_OPTION option;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Open(model, c.bytes, option)) << c.what;
    EXPECT_EQ(model.GetObjCount(), 0) << c.what;
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].text, c.message) << c.what;
  }
  // Every shorter piece of a good file ends cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    C3DObjManager model;
    tagIMPORT_OPTION option;
    Open(model, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), option);
    EXPECT_EQ(model.GetObjCount(), 0) << n;
  }
}

// Fewer whole records than the header counts, or bytes after the counted
// ones: what is there is kept, and the user learns that the file ends
// early (between records, or within one, naming it), holds a damaged
// record (one that does not begin as a record, saying where, does not
// read within, or is read to another length than written), holds more
// than its count, or holds bytes after its last record that are no
// record, and how many objects were read. The damaged record is named by
// its number and its name. A whole record is never lost for the bytes
// around it. An empty record is dropped, and not counted as read; damage
// right after it is told as beginning in it only where it was read out of
// step (its tags out of place).
TEST_F(ZelvaneFileTest, FewerRecordsThanCountedAreKeptAndTold) {
  // A record of 0 or more vertices, named "e" unless named otherwise; one
  // of three or more has the facet 0 1 2.
  struct Rec {
    Rec(int vertices, std::string name = "e") : vertices(vertices), name(std::move(name)) {}
    int vertices;
    std::string name;
  };
  // The records, then `after`.
  auto file = [](int32_t count, std::initializer_list<Rec> records, std::optional<uint32_t> after = {}) {
    CBytes b;
    b.field("Zelvane Data File", 32).i32(ZelvaneFile::kMagic).i32(190).i32(0).i32(0).i32(count);
    for (const Rec& r : records) {
      b.i32(ZelvaneFile::kObjectTag);
      for (int i = 0; i < 16; ++i) b.f64(i % 5 == 0 ? 1 : 0);
      if (r.name.size() < 255)
        b.u8(static_cast<uint8_t>(r.name.size()));
      else
        b.u8(0xFF).u16(static_cast<uint32_t>(r.name.size()));
      b.text(r.name).u8(0).i32(-1).f64(0).f64(0).f64(0).i32(1).i32(1).i32(0).i32(0);
      b.i32(ZelvaneFile::kVertexTag).i32(r.vertices);
      for (int i = 0; i < r.vertices; ++i) b.f64(i).f64(0).f64(0);
      b.i32(ZelvaneFile::kFacetTag).i32(r.vertices >= 3 ? 1 : 0);
      if (r.vertices >= 3) b.i32(0).i32(1).i32(2).i32(-1);
    }
    if (after) b.i32(*after);
    return b.b;
  };
  const uint32_t noTag = 0x12345678, tagWithAByteChanged = ZelvaneFile::kObjectTag ^ 0x00FF0000;
  // The last record (of one vertex) with its first coordinate no number.
  auto damagedLast = [&](int32_t count, std::initializer_list<Rec> records) {
    std::vector<uint8_t> b = file(count, records);
    const size_t emptyRecord = file(count, {0}).size() - file(count, {}).size();
    const size_t at = b.size() - (file(count, {1}).size() - file(count, {}).size()) + emptyRecord - 8;
    b[at + 6] = 0xF8;
    b[at + 7] = 0x7F;
    return b;
  };
  auto appended = [](std::vector<uint8_t> b, const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
  };
  const std::string name = CDiskFile::Folder() + "model.zvx";
  auto cut = [&](int counted, int read) {
    return name + " ends before the objects its header counts (" + std::to_string(counted) +
           ") and may be incomplete. " +
           (read > 0 ? "Whole objects read before its end: " + std::to_string(read) + "." : "Nothing was added.");
  };
  // A record by its number, and by its name where one was read.
  auto record = [](int number, bool named) { return std::to_string(number) + (named ? " (\"e\")" : ""); };
  auto damaged = [&](const std::string& record, int counted, int read) {
    return "Object " + record + " of " + std::to_string(counted) + " in " + name + " is damaged. " +
           (read > 0 ? "Objects read before it: " + std::to_string(read) + "." : "Nothing was added.");
  };
  auto badStart = [&](const std::string& record, int counted, size_t at, int read) {
    return "Object " + record + " of " + std::to_string(counted) + " in " + name +
           " is damaged at its start (byte offset " + std::to_string(at) + "). " +
           (read > 0 ? "Objects read before it: " + std::to_string(read) + "." : "Nothing was added.");
  };
  auto runsPastTheEnd = [&](const std::string& record, int counted, int read) {
    return "Object " + record + " of " + std::to_string(counted) + " in " + name +
           " runs past the end of the file: the file is cut short or the object is damaged. " +
           (read > 0 ? "Objects read before it: " + std::to_string(read) + "." : "Nothing was added.");
  };
  auto more = [&](int counted, int read) {
    return name + " holds more than the objects its header counts (" + std::to_string(counted) +
           "); the rest could not be read. " +
           (read > 0 ? "Objects read: " + std::to_string(read) + "." : "Nothing was added.");
  };
  auto trailing = [&](size_t bytes, int read) {
    return name + " holds bytes after its last object that belong to no object; they were left out: " +
           std::to_string(bytes) + ". " +
           (read > 0 ? "Objects read: " + std::to_string(read) + "." : "Nothing was added.");
  };
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    BOOL result;
    int objects;
    std::string message;  // empty: none
  };
  std::vector<Case> cases = {
      // A writer's empty object is dropped without a word.
      {"count met, one record empty", file(3, {0, 2, 1}), TRUE, 2, ""},
      {"counts none, holds none", file(0, {}), TRUE, 0, ""},
      {"counts 2, holds 1", file(2, {3}), TRUE, 1, cut(2, 1)},
      {"counts 5, holds 3, one empty", file(5, {0, 2, 1}), TRUE, 2, cut(5, 2)},
      {"counts 2, holds none", file(2, {}), FALSE, 0, cut(2, 0)},
      {"counts 2, holds one empty", file(2, {0}), FALSE, 0, cut(2, 0)},
      // Where a record should begin, a tag with a byte changed begins a
      // damaged record, and so do bytes that are no tag at all; the record
      // before, read whole, stays.
      {"a changed tag after 3 records", file(5, {0, 2, 1}, tagWithAByteChanged), TRUE, 2,
       badStart(record(4, false), 5, file(5, {0, 2, 1}).size(), 2)},
      {"no tag after 3 records", file(5, {0, 2, 1}, noTag), TRUE, 2,
       badStart(record(4, false), 5, file(5, {0, 2, 1}).size(), 2)},
      {"no tag first", file(2, {}, noTag), FALSE, 0, badStart(record(1, false), 2, 52, 0)},
      {"second record damaged within", damagedLast(3, {2, 1}), TRUE, 1, damaged(record(2, true), 3, 1)},
      // An empty record as its writer wrote it is whole: damage after it
      // is its own record's.
      {"no tag after an empty record", file(2, {0}, noTag), FALSE, 0,
       badStart(record(2, false), 2, file(2, {0}).size(), 0)},
      {"a changed tag after two empty records", file(4, {2, 0, 0}, tagWithAByteChanged), TRUE, 1,
       badStart(record(4, false), 4, file(4, {2, 0, 0}).size(), 1)},
      {"damaged within after an empty record", damagedLast(3, {2, 0, 1}), TRUE, 1, damaged(record(3, true), 3, 1)},
      // The writer leaves nothing after the counted records: a record tag
      // there tells of records the count lost; other bytes after the last
      // record are no record and cost none.
      {"a changed tag after the count", file(1, {2}, tagWithAByteChanged), TRUE, 1, more(1, 1)},
      {"no tag after the count", file(1, {2}, noTag), TRUE, 1, trailing(4, 1)},
      {"no tag after the count and an empty record", file(2, {2, 0}, noTag), TRUE, 1, trailing(4, 1)},
      {"no tag after the count of none", file(0, {}, noTag), FALSE, 0, trailing(4, 0)},
      {"counts 1, holds 2", file(1, {2, 1}), TRUE, 1, more(1, 1)},
      {"counts 2, holds 3, one empty", file(2, {0, 2, 1}), TRUE, 1, more(2, 1)},
      {"counts none, holds 2", file(0, {2, 1}), FALSE, 0, more(0, 0)},
      // A long name is shown shortened: its first 39 characters and an
      // ellipsis.
      {"a long name", damagedLast(2, {Rec(1, std::string(300, 'n'))}), FALSE, 0,
       damaged("1 (\"" + std::string(39, 'n') + "\u2026\")", 2, 0)},
      {"a long name of two-byte characters", damagedLast(2, {Rec(1, "Zy" + std::string(80, 'n') + "\u00e9\u00e9")}),
       FALSE, 0, damaged("1 (\"Zy" + std::string(37, 'n') + "\u2026\")", 2, 0)},
      {"a name of 40 characters", damagedLast(2, {Rec(1, std::string(38, 'n') + "\u00e9\u00e9")}), FALSE, 0,
       damaged("1 (\"" + std::string(38, 'n') + "\u00e9\u00e9\")", 2, 0)},
  };
  // Four records with facets, as copies through some transfers and editors
  // leave them: bytes after the last one cost no record, whatever they are.
  const std::vector<uint8_t> four = file(4, {3, 4, 3, 5});
  const std::pair<const char*, std::vector<uint8_t>> tails[] = {
      {"LF", {'\n'}},
      {"CR LF", {'\r', '\n'}},
      {"three blanks", std::vector<uint8_t>(3, ' ')},
      {"8 0xFF", std::vector<uint8_t>(8, 0xFF)},
      {"16 zeros", std::vector<uint8_t>(16, 0)},
      {"a sector's rest of zeros", std::vector<uint8_t>(512 - four.size() % 512, 0)},
      {"a text line", {'e', 'n', 'd', '\r', '\n'}},
  };
  for (const auto& [what, tail] : tails)
    cases.push_back({std::string("appended ") + what, appended(four, tail), TRUE, 4, trailing(tail.size(), 4)});
  // A byte inserted between two records costs neither: the reading stops
  // at the second, which does not begin as a record there.
  const size_t fourStarts[] = {52, file(4, {3}).size(), file(4, {3, 4}).size(), file(4, {3, 4, 3}).size()};
  for (int k = 1; k < 4; ++k) {
    for (int byte : {0x00, 0x0A, 0x20}) {
      std::vector<uint8_t> b = four;
      b.insert(b.begin() + static_cast<long>(fourStarts[k]), static_cast<uint8_t>(byte));
      cases.push_back({"byte " + std::to_string(byte) + " inserted after record " + std::to_string(k), b, TRUE, k,
                       badStart(record(k + 1, false), 4, fourStarts[k], k)});
    }
  }
  // An empty record as written, before a record with a corner outside its
  // vertices: that record is the damaged one.
  {
    std::vector<uint8_t> b = file(4, {3, Rec(0, "EmptyOne"), 3, 3});
    b[file(4, {3, Rec(0, "EmptyOne"), 3}).size() - 16] = 9;
    cases.push_back({"an empty record before a damaged one", b, TRUE, 1, damaged(record(3, true), 4, 1)});
  }
  // Reads `bytes` as model.zvx into `model`; whether it was read in part.
  auto read = [&](const std::vector<uint8_t>& bytes, C3DObjManager& model, BOOL* result) {
    tagIMPORT_OPTION option;
    m_messages.m_entries.clear();
    CDiskFile disk("model.zvx", bytes);
    CFile f(disk.Path(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CScopedMessageSink scope(&m_messages);
    CImportZelvane reader(m_prefs);
    *result = reader.ImportFile(ar, &model, option);
    return reader.WasReadInPart();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    BOOL result = FALSE;
    // Kept in part: what was told, and something kept.
    EXPECT_EQ(read(c.bytes, model, &result), !c.message.empty() && c.objects > 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(model.GetObjCount(), c.objects);
    if (c.message.empty()) {
      EXPECT_TRUE(m_messages.m_entries.empty());
    } else {
      ASSERT_EQ(m_messages.m_entries.size(), 1u);
      EXPECT_EQ(m_messages.m_entries[0].text, c.message);
      EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));
    }
  }
  // Cut anywhere within its records, by a copy that stopped or a full
  // disk, a file keeps the whole records before the cut and says so:
  // between two records that it ends early, within one that this one runs
  // past its end (named once its name was read).
  const std::vector<uint8_t> whole = file(3, {2, 0, 1});
  const size_t starts[] = {file(3, {}).size(), file(3, {2}).size(), file(3, {2, 0}).size()};
  const size_t nameRead = 4 + 128 + 2;
  for (size_t n = starts[0]; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    const int within =
        static_cast<int>(std::count_if(std::begin(starts), std::end(starts), [&](size_t s) { return s <= n; }));
    const size_t start = starts[within - 1];
    const int kept = within > 1 ? 1 : 0;
    C3DObjManager model;
    BOOL result = FALSE;
    EXPECT_EQ(read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)), model, &result),
              kept > 0);
    EXPECT_EQ(result, kept > 0 ? TRUE : FALSE);
    EXPECT_EQ(model.GetObjCount(), kept);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text,
              n == start ? cut(3, kept) : runsPastTheEnd(record(within, n - start >= nameRead), 3, kept));
  }
}

// One byte of a file of four objects changed to any other value (a count,
// a length of a name, a tag, a corner, a coordinate): the file reads with
// its four objects and their facets, or the user is told what was lost and
// the read counts as in part, or it is refused; never fewer objects, or
// fewer facets, with success and no word. A change within a record is told
// as that record's: the message names it by its number and its name (the
// name as read where the change lies in it), or counts the facets that
// the change left out.
TEST_F(ZelvaneFileTest, EveryChangedByteKeepsEveryObjectOrIsTold) {
  C3DObjManager source;
  for (const char* name : {"a", "b", "c", "d"}) {
    C3DObject* obj = NewObject(source, name);
    obj->m_name.group = "g";
    CVertexPtrArray& v = *obj->m_pVertices;
    obj->m_pFacets->AddFacet(v.AddNewVertex({0, 0, 0}), v.AddNewVertex({1, 0, 0}), v.AddNewVertex({0, 1, 0}), nullptr);
  }
  const std::vector<uint8_t> good = Save(source);
  const size_t header = 52, record = (good.size() - header) / 4;
  // Within a record: the name's length byte and its one letter.
  const size_t nameAt = 4 + 128, nameEnd = nameAt + 2;
  const std::string leftOut = FormatStringId(IDS_FACETS_DEGENERATE, {LoadString(IDS_FW_UNNAMED_FILE), "1"});
  int whole = 0, told = 0;
  std::string silent, misnamed;
  for (size_t at = 0; at < good.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      if (value == good[at]) continue;
      std::vector<uint8_t> bytes = good;
      bytes[at] = static_cast<uint8_t>(value);
      C3DObjManager model;
      tagIMPORT_OPTION option;
      CRecordingMessageSink messages;
      BOOL result;
      bool inPart;
      {
        CMemFile file(std::move(bytes));
        CArchive ar(&file, CArchive::load);
        CScopedMessageSink scope(&messages);
        CImportZelvane reader(m_prefs);
        result = reader.ImportFile(ar, &model, option);
        inPart = reader.WasReadInPart();
      }
      int facets = 0;
      for (const C3DObject* o : model.GetObjList()) facets += o->m_pFacets->GetSize();
      if (messages.m_entries.empty()) {
        // Read whole, as far as a reader can know.
        if ((result == FALSE || model.GetObjCount() != 4 || facets != 4) && silent.size() < 2000)
          silent += " byte " + std::to_string(at) + " = " + std::to_string(value) + ": " +
                    std::to_string(model.GetObjCount()) + " objects, " + std::to_string(facets) + " facets;";
        ++whole;
        continue;
      }
      ++told;
      // What was kept of the file is kept in part.
      if (result != FALSE && (model.GetObjCount() < 4 || facets < 4)) {
        EXPECT_TRUE(inPart) << at << " = " << value;
      }
      const std::string& text = messages.m_entries[0].text;
      // (A changed header may make the records read as those of another
      // version or count, and be told as theirs.)
      bool named = true;
      if (at >= header) {
        const size_t k = (at - header) / record, within = (at - header) % record;
        const std::string number = "Object " + std::to_string(k + 1);
        named = text == leftOut || text.rfind(number + " (\"" + source.GetObjAt(static_cast<int>(k))->m_name.name +
                                                   "\") of 4 in ", 0) == 0;
        // A changed name is told as read, or not at all where it cannot
        // be shown.
        if (within >= nameAt && within < nameEnd)
          named = text.rfind(number + " of 4 in ", 0) == 0 || text.rfind(number + " (\"", 0) == 0;
      }
      if (!named && misnamed.size() < 2000)
        misnamed += " byte " + std::to_string(at) + " = " + std::to_string(value) + ": " + text + ";";
    }
  }
  EXPECT_TRUE(silent.empty()) << silent;
  EXPECT_TRUE(misnamed.empty()) << misnamed;
  std::printf("%d changed files read whole, %d told\n", whole, told);
}

// A corner that repeats an earlier one of its facet goes; a facet left with
// fewer than three corners is passed over and counted for the user, with
// the record that held it, and no facet keeps a vertex twice.
TEST_F(ZelvaneFileTest, RepeatedCornersAreDroppedBeforeAFacetIsMade) {
  // `count` records named "r", "s", ..., each with these facets.
  auto file = [](int count) {
    CBytes b;
    b.field("Zelvane Data File", 32).i32(ZelvaneFile::kMagic).i32(190).i32(0).i32(0).i32(count);
    for (int k = 0; k < count; ++k) {
      b.i32(ZelvaneFile::kObjectTag);
      for (int i = 0; i < 16; ++i) b.f64(i % 5 == 0 ? 1 : 0);
      b.u8(1).text(std::string(1, static_cast<char>('r' + k))).u8(0).i32(-1).f64(0).f64(0).f64(0).i32(1).i32(1);
      b.i32(0).i32(0).i32(ZelvaneFile::kVertexTag).i32(4);
      for (double y : {0, 1}) b.f64(0).f64(y).f64(0).f64(1).f64(y).f64(0);
      b.i32(ZelvaneFile::kFacetTag).i32(4);
      for (int c : {0, 0, 1, 2,    // the triangle 0 1 2
                    1, 3, 1, 3,    // two corners: no facet
                    0, 1, 3, 0,    // the triangle 0 1 3
                    2, 2, 2, -1})  // one corner: no facet
        b.i32(c);
    }
    return b.b;
  };
  {
    C3DObjManager model;
    tagIMPORT_OPTION option;
    m_messages.m_entries.clear();
    ASSERT_TRUE(Open(model, file(3), option));
    EXPECT_EQ(model.GetObjCount(), 3);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text,
              "Objects of " + CDiskFile::Folder() +
                  "model.zvx hold facets whose corners lie on fewer than three distinct points; they were left out: "
                  "6. Objects that held them: 3, the first object 1 (\"r\") of 3.");
    m_messages.m_entries.clear();
  }
  C3DObjManager model;
  tagIMPORT_OPTION option;
  ASSERT_TRUE(Open(model, file(1), option));
  ASSERT_EQ(model.GetObjCount(), 1);
  ExpectSoundMeshes(model);
  const C3DObject* o = model.GetObjAt(0);
  EXPECT_EQ(o->m_pVertices->GetSize(), 4);
  ASSERT_EQ(o->m_pFacets->GetSize(), 2);
  const CVertexPtrArray& v = *o->m_pVertices;
  EXPECT_TRUE(o->m_pFacets->GetAt(0)->HasSameVertexSet(v[0], v[1], v[2], nullptr));
  EXPECT_TRUE(o->m_pFacets->GetAt(1)->HasSameVertexSet(v[0], v[1], v[3], nullptr));
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, "Object 1 (\"r\") of 1 in " + CDiskFile::Folder() +
                                              "model.zvx holds facets whose corners lie on fewer than three distinct "
                                              "points; they were left out: 2.");
}
