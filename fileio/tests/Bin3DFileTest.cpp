// BIN3D files: the writer's bytes and its range refusal, blocks in both
// byte orders, the merge on reading, and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "FileioFixtures.h"
#include "fileio/Bin3DFile.h"

namespace {

int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

class Bin3DFileTest : public CFileioTest {
 protected:
  static tagEXPORT_OPTION Option() {
    tagEXPORT_OPTION option;
    option.scale = 1000;
    option.appName = "Zelvane with a name longer than thirty-one characters";
    return option;
  }
  BOOL Read(C3DObjManager& model, const std::vector<uint8_t>& bytes) {
    CImportBin3D reader(m_prefs);
    tagIMPORT_OPTION option;
    option.foreColor = 0x010203;
    option.faceColor = 0x040506;
    option.caption = "Loading...";
    return ImportBytes(reader, model, bytes, option);
  }
  // The same through a file named part.y3d holding `bytes`, with `reader`
  // when given.
  BOOL ReadFile(C3DObjManager& model, const std::vector<uint8_t>& bytes, CImportBin3D* reader = nullptr) {
    CDiskFile disk("part.y3d", bytes);
    CFile file(disk.Path(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CScopedMessageSink scope(&m_messages);
    CImportBin3D own(m_prefs);
    tagIMPORT_OPTION option;
    return (reader != nullptr ? reader : &own)->Import(ar, &model, option);
  }
  // A header with the given byte-order mark and unit.
  static CBytes Header(uint32_t mark, double unit = 0.001) {
    CBytes b;
    b.field(Bin3DFile::kIdent, 32).field("other program", 32).i32(mark).i32(256).f64(unit);
    b.field("", 52);
    return b;
  }
};

}  // namespace

TEST_F(Bin3DFileTest, WrittenBytes) {
  C3DObjManager model;
  AddTriangleAndQuad(model);
  C3DObject* second = NewObject(model, "second");
  CVertex* a = second->m_pVertices->AddNewVertex({2.5f, 1.0009f, -0.0009f});
  CVertex* b = second->m_pVertices->AddNewVertex({0, 0, 0});
  CVertex* c = second->m_pVertices->AddNewVertex({0, 1, 0});
  second->m_pFacets->AddFacet(a, b, c, nullptr);
  for (CVertex* v : *second->m_pVertices) v->index = 42;

  CExportBin3D writer;
  std::vector<uint8_t> bytes = ExportBytes(writer, model, Option()).value();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), Bin3DFile::kIdent);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 32)), Option().appName.substr(0, 31));
  EXPECT_EQ(bytes[63], 0);
  EXPECT_EQ(I32At(bytes, 64), 0x49494949);
  EXPECT_EQ(I32At(bytes, 68), 256);
  double unit;
  std::memcpy(&unit, bytes.data() + 72, 8);
  EXPECT_EQ(unit, 0.001);
  for (size_t i = 80; i < 132; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(I32At(bytes, 132), 9);
  EXPECT_EQ(I32At(bytes, 136), 3);
  // Vertices in micrometres, cut toward zero: (2.5, 1.0009, -0.0009).
  EXPECT_EQ(I32At(bytes, 140 + 6 * 12), 2500);
  EXPECT_EQ(I32At(bytes, 140 + 6 * 12 + 4), 1000);
  EXPECT_EQ(I32At(bytes, 140 + 6 * 12 + 8), 0);
  EXPECT_EQ(I32At(bytes, 140 + 3 * 12 + 8), 500);
  const size_t facets = 140 + 9 * 12;
  const int32_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 8};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(I32At(bytes, facets + 4 * i), expected[i]) << i;
  EXPECT_EQ(bytes.size(), facets + 48);
  for (CVertex* v : *second->m_pVertices) EXPECT_EQ(v->index, 42);
}

TEST_F(Bin3DFileTest, CoordinatesBeyondTheIntegersAreRefused) {
  for (float far : {2147484.0f, -2200000.0f, std::numeric_limits<float>::quiet_NaN()}) {
    C3DObjManager model;
    C3DObject* obj = AddTriangleAndQuad(model);
    obj->m_pVertices->GetAt(4)->SetPosition({1, far, 0});
    CExportBin3D writer;
    EXPECT_THROW(ExportBytes(writer, model, Option()), CBin3DRangeException) << far;
  }
  // The largest value that fits is written as it is.
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model);
  obj->m_pVertices->GetAt(4)->SetPosition({-2147483.5f, 0, 0});
  CExportBin3D writer;
  std::vector<uint8_t> bytes = ExportBytes(writer, model, Option()).value();
  EXPECT_EQ(I32At(bytes, 140 + 4 * 12), -2147483520);  // the float nearest the value, times 1000
  EXPECT_EQ(CBin3DRangeException().GetErrorMessage().rfind("A coordinate is too large", 0), 0u);
}

TEST_F(Bin3DFileTest, RoundTripMergesAndNamesUntitled) {
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model, "tq", true);
  obj->m_matrix.SetTranslate({1, 2, 3});
  CExportBin3D writer;
  std::vector<uint8_t> bytes = ExportBytes(writer, model, Option()).value();

  C3DObjManager back;
  ASSERT_TRUE(Read(back, bytes));
  ASSERT_EQ(back.GetObjCount(), 1);
  const C3DObject* got = back.GetObjAt(0);
  EXPECT_EQ(got->m_name.name, "Untitled");
  ASSERT_EQ(got->m_pVertices->GetSize(), 6);  // the loose vertex is dropped
  ASSERT_EQ(got->m_pFacets->GetSize(), 2);
  EXPECT_EQ(got->m_pFacets->GetAt(0)->GetCount(), 3);
  EXPECT_EQ(got->m_pFacets->GetAt(1)->GetCount(), 4);
  EXPECT_TRUE(got->m_pFacets->GetAt(1)->GetVertex(1)->GetPosition().IsIdentical({3, 2, 3.5f}));
  // The merge leaves the vertices ordered by x, y, z: the shared corner
  // (2, 2, 3) is third.
  EXPECT_TRUE(got->m_pVertices->GetAt(2)->GetPosition().IsIdentical({2, 2, 3}));
  EXPECT_EQ(got->m_pVertices->GetAt(2)->GetFacetCount(), 2);
  EXPECT_EQ(got->GetFaceColor(), 0x040506u);
  EXPECT_EQ(got->GetForeColor(), 0x010203u);
  EXPECT_EQ(got->m_pFacets->GetAt(0)->colour, 0x040506u);
}

TEST_F(Bin3DFileTest, BlocksInBothByteOrders) {
  for (bool big : {false, true}) {
    CBytes b = Header(big ? 0x4D4D4D4D : Bin3DFile::kLittleEndianMark, 0.5);
    auto i32 = [&](int64_t v) { big ? b.i32be(v) : b.i32(v); };
    // Block 1: two triangles written as quads with the last corner twice,
    // meeting at two distinct stored vertices that coincide, and a vertex
    // no facet uses.
    i32(6);
    i32(2);
    for (int v : {0, 0, 0, 2, 0, 0, 2, 2, 0, 2, 2, 0, 9, 9, 9, 4, 0, 0}) i32(v);
    for (int c : {0, 1, 2, 2, 1, 5, 3, 3}) i32(c);
    // Block 2: a quad.
    i32(4);
    i32(1);
    for (int v : {0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2}) i32(v);
    for (int c : {0, 1, 2, 3}) i32(c);

    C3DObjManager model;
    ASSERT_TRUE(Read(model, b.b)) << big;
    ASSERT_EQ(model.GetObjCount(), 2);
    EXPECT_EQ(model.GetObjAt(0)->m_name.name, "Untitled-0");
    EXPECT_EQ(model.GetObjAt(1)->m_name.name, "Untitled-1");
    const C3DObject* first = model.GetObjAt(0);
    ASSERT_EQ(first->m_pFacets->GetSize(), 2);
    EXPECT_EQ(first->m_pFacets->GetAt(0)->GetCount(), 3);
    EXPECT_EQ(first->m_pFacets->GetAt(1)->GetCount(), 3);
    ASSERT_EQ(first->m_pVertices->GetSize(), 4);
    EXPECT_TRUE(first->m_pVertices->GetAt(2)->GetPosition().IsIdentical({1, 1, 0}));
    EXPECT_EQ(first->m_pFacets->GetAt(1)->GetVertex(2), first->m_pVertices->GetAt(2));
    EXPECT_EQ(first->m_pVertices->GetAt(2)->GetFacetCount(), 2);
    EXPECT_EQ(model.GetObjAt(1)->m_pFacets->GetAt(0)->GetCount(), 4);
    EXPECT_TRUE(model.GetObjAt(1)->m_pVertices->GetAt(1)->GetPosition().IsIdentical({0, 1, 1}));
  }
}

// Facets whose corners repeat, by number or by position, lose the repeats;
// a facet left with fewer than three corners is passed over. No facet keeps
// a vertex twice or a corner outside the object's vertices, not even after
// the merge of coincident vertices.
TEST_F(Bin3DFileTest, RepeatedCornersAreDroppedBeforeAFacetIsMade) {
  CBytes b = Header(Bin3DFile::kLittleEndianMark, 1.0);
  // Vertices 0 and 1 at the same point.
  b.i32(5).i32(4);
  for (int v : {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) b.i32(v);
  for (int c : {1, 1, 1, 2,    // one vertex three times: no facet
                0, 0, 4, 3,    // a triangle 0 4 3
                0, 1, 2, 3,    // 0 and 1 are one point: a triangle 0 2 3
                2, 4, 2, 4})   // two corners: no facet
    b.i32(c);
  C3DObjManager model;
  ASSERT_TRUE(Read(model, b.b));
  ASSERT_EQ(model.GetObjCount(), 1);
  const C3DObject* o = model.GetObjAt(0);
  ExpectSoundMeshes(model);
  ASSERT_EQ(o->m_pFacets->GetSize(), 2);
  EXPECT_EQ(o->m_pFacets->GetAt(0)->GetCount(), 3);
  EXPECT_EQ(o->m_pFacets->GetAt(1)->GetCount(), 3);
  EXPECT_EQ(o->m_pVertices->GetSize(), 4);
  // The two facets left out are told.
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 2.");
}

// The file keeps whole thousandths of a unit: a facet of a model in metres
// whose corners fall onto fewer than three distinct points of the file is
// told on export (the model's units are too small for the format) and on
// reading (left out). A quad that keeps three distinct points is a
// triangle, lost to neither.
TEST_F(Bin3DFileTest, FacetsThatTheFileUnitsCollapseAreTold) {
  C3DObjManager model;
  C3DObject* obj = NewObject(model, "housing");
  auto v = [&](float x, float y) { return obj->m_pVertices->AddNewVertex({x, y, 0}); };
  obj->m_pFacets->AddFacet(v(0, 0), v(0.0004f, 0), v(0, 0.0009f), nullptr);           // one point of the file
  obj->m_pFacets->AddFacet(v(1, 0), v(1.0005f, 0), v(1, 0.002f), nullptr);            // two points
  obj->m_pFacets->AddFacet(v(2, 0), v(2.002f, 0), v(2.002f, 0.002f), v(2, 0.0004f));  // a triangle
  obj->m_pFacets->AddFacet(v(3, 0), v(3.002f, 0), v(3, 0.002f), nullptr);
  CExportBin3D writer;
  m_messages.m_entries.clear();
  std::vector<uint8_t> bytes;
  {
    CScopedMessageSink scope(&m_messages);
    bytes = ExportBytes(writer, model, Option()).value();
  }
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text.rfind("Facets written whose corners fall on fewer than three distinct points "
                                                "of the file, which keeps coordinates in whole thousandths of a unit: "
                                                "2 of 4.",
                                                0),
            0u)
      << m_messages.m_entries[0].text;
  EXPECT_NE(m_messages.m_entries[0].text.find("The model's units are too small for this format"), std::string::npos);
  EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));

  C3DObjManager back;
  m_messages.m_entries.clear();
  ASSERT_TRUE(Read(back, bytes));
  ASSERT_EQ(back.GetObjCount(), 1);
  EXPECT_EQ(back.GetObjAt(0)->m_pFacets->GetSize(), 2);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 2.");

  // In millimetres the same model is written whole, without a word.
  obj->m_matrix.m[0] = obj->m_matrix.m[5] = obj->m_matrix.m[10] = 1000;
  m_messages.m_entries.clear();
  {
    CScopedMessageSink scope(&m_messages);
    bytes = ExportBytes(writer, model, Option()).value();
  }
  EXPECT_TRUE(m_messages.m_entries.empty());
  C3DObjManager whole;
  ASSERT_TRUE(Read(whole, bytes));
  EXPECT_EQ(whole.GetObjAt(0)->m_pFacets->GetSize(), 4);
  EXPECT_TRUE(m_messages.m_entries.empty());
}

// A block that gives no facet (no vertices and no facets, loose vertices
// only, or facets that all collapse) adds no object, which a save would
// drop anyway; the blocks around it are read. A file that gives nothing at
// all says so, and is no success.
TEST_F(Bin3DFileTest, BlocksThatGiveNoFacetAddNoObject) {
  auto block = [](CBytes& b, std::initializer_list<int> points, std::initializer_list<int> corners) {
    b.i32(static_cast<int64_t>(points.size() / 3)).i32(static_cast<int64_t>(corners.size() / 4));
    for (int p : points) b.i32(p);
    for (int c : corners) b.i32(c);
  };
  CBytes b = Header(Bin3DFile::kLittleEndianMark, 1.0);
  block(b, {}, {});
  block(b, {0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 1, 2, 2});
  block(b, {5, 5, 5, 6, 6, 6}, {});
  block(b, {0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 2, 2});
  block(b, {}, {});
  C3DObjManager model;
  m_messages.m_entries.clear();
  ASSERT_TRUE(Read(model, b.b));
  ASSERT_EQ(model.GetObjCount(), 1);
  EXPECT_EQ(model.GetObjAt(0)->m_name.name, "Untitled");
  EXPECT_EQ(model.GetObjAt(0)->m_pFacets->GetSize(), 1);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Facets of an unnamed file left out because their corners lie on fewer than three distinct points: 1.");

  CBytes empty = Header(Bin3DFile::kLittleEndianMark, 1.0);
  block(empty, {}, {});
  C3DObjManager none;
  m_messages.m_entries.clear();
  EXPECT_FALSE(Read(none, empty.b));
  EXPECT_EQ(none.GetObjCount(), 0);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text, "No facet and no point could be read from an unnamed file. Nothing was added.");
}

// A damaged header is refused. A block that does not read (a count beyond
// the file, a corner outside the block, the file cut within it) ends the
// reading: the objects of the blocks before it stay, named as any, and the
// user is told which block it was and how many objects were read.
TEST_F(Bin3DFileTest, DamagedFiles) {
  C3DObjManager source;
  AddTriangleAndQuad(source);
  CExportBin3D writer;
  const std::vector<uint8_t> good = ExportBytes(writer, source, Option()).value();
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
    return b;
  };
  auto patchedUnit = [&](double unit) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + 72, &unit, sizeof unit);
    return b;
  };
  // Every report names the file.
  const std::string path = CDiskFile::Folder() + "part.y3d";
  const std::string badFormat = path + " has a bad format.";
  const std::string endOfFile = "An attempt was made to read past the end of " + path + ".";
  auto badBlock = [&](int block, int read) {
    return "Block " + std::to_string(block) + " of " + path + " is damaged or cut short. " +
           (read > 0 ? "Objects read before it: " + std::to_string(read) + "." : "Nothing was added.");
  };
  const std::vector<uint8_t> block(good.begin() + 132, good.end());
  auto blocks = [&](std::initializer_list<std::vector<uint8_t>> more) {
    std::vector<uint8_t> b = good;
    for (const auto& m : more) b.insert(b.end(), m.begin(), m.end());
    return b;
  };
  const std::vector<uint8_t> emptyBlock(8, 0);
  const std::vector<uint8_t> cutBlock(block.begin(), block.end() - 1);
  std::vector<uint8_t> badCorner = block;
  badCorner[8 + 6 * 12 + 4] = 6;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    BOOL result;
    int objects;
    std::vector<std::string> messages;
  } cases[] = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100), FALSE, 0, {endOfFile}},
      {"negative vertex count", patched(132, -1), FALSE, 0, {badBlock(1, 0)}},
      {"vertex count beyond the file", patched(132, 0x10000000), FALSE, 0, {badBlock(1, 0)}},
      {"facet count beyond the file", patched(136, 3), FALSE, 0, {badBlock(1, 0)}},
      {"facet count wrapping", patched(136, 0x7FFFFFFF), FALSE, 0, {badBlock(1, 0)}},
      {"corner beyond the vertices", patched(140 + 6 * 12 + 4, 6), FALSE, 0, {badBlock(1, 0)}},
      {"negative corner", patched(140 + 6 * 12, -2), FALSE, 0, {badBlock(1, 0)}},
      {"second block cut short", blocks({cutBlock}), TRUE, 1, {badBlock(2, 1)}},
      {"second block's corner beyond its vertices", blocks({badCorner, block}), TRUE, 1, {badBlock(2, 1)}},
      {"third block cut within its counts", blocks({block, std::vector<uint8_t>(4, 0)}), TRUE, 2, {badBlock(3, 2)}},
      // Blocks of no object are blocks all the same.
      {"a block cut short after an empty one", blocks({emptyBlock, cutBlock}), TRUE, 1, {badBlock(3, 1)}},
      // The unit multiplies every coordinate: one that is no number, or
      // one that can take a coordinate beyond the float range, is refused.
      {"unit infinite", patchedUnit(std::numeric_limits<double>::infinity()), FALSE, 0, {badFormat}},
      {"unit not a number", patchedUnit(std::numeric_limits<double>::quiet_NaN()), FALSE, 0, {badFormat}},
      {"unit too large", patchedUnit(1e300), FALSE, 0, {badFormat}},
      {"unit too large for the largest coordinate", patchedUnit(1e30), FALSE, 0, {badFormat}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    m_messages.m_entries.clear();
    CImportBin3D reader(m_prefs);
    EXPECT_EQ(ReadFile(model, c.bytes, &reader), c.result);
    EXPECT_EQ(reader.WasReadInPart(), c.result == TRUE);
    EXPECT_EQ(model.GetObjCount(), c.objects);
    // What a later block's failure leaves is named as any object.
    for (int i = 0; i < model.GetObjCount(); ++i)
      EXPECT_EQ(model.GetObjAt(i)->m_name.name, c.objects == 1 ? "Untitled" : "Untitled-" + std::to_string(i));
    std::vector<std::string> told;
    for (const auto& m : m_messages.m_entries) told.push_back(m.text);
    EXPECT_EQ(told, c.messages);
  }
  // Facets left out of the blocks before are told before the block that
  // ended the reading.
  std::vector<uint8_t> collapsed = block;
  std::copy(collapsed.begin() + 8, collapsed.begin() + 20, collapsed.begin() + 20);  // vertex 1 onto vertex 0
  C3DObjManager model;
  m_messages.m_entries.clear();
  EXPECT_TRUE(ReadFile(model, blocks({collapsed, cutBlock})));
  EXPECT_EQ(model.GetObjCount(), 2);
  ASSERT_EQ(m_messages.m_entries.size(), 2u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "Facets of " + path + " left out because their corners lie on fewer than three distinct points: 1.");
  EXPECT_EQ(m_messages.m_entries[1].text, badBlock(3, 2));
  // Every shorter piece ends cleanly, adding nothing (the bare header
  // holds no object either).
  for (size_t n = 1; n < good.size(); ++n) {
    C3DObjManager model;
    EXPECT_FALSE(Read(model, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    EXPECT_EQ(model.GetObjCount(), 0) << n;
  }
}
