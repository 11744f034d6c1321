// The object's archive, matrices, exchange and mesh-result records.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "MeshFixtures.h"
#include "base/Preference.h"
#include "mesh/3DObject.h"

namespace {

// Sets the object colours to 0x000080 and 0x20FF40. These are the values the hand-written bytes
// expect, and the value the exchange reader must restore in place of whatever face colour the
// object had before.
tagPREFERENCE Prefs() {
  tagPREFERENCE p = TestPreferences();
  p.foreColor = 0x000080;
  p.faceColor = 0x20FF40;
  return p;
}

using Object = ObjectPtr;
// Wraps a raw object from C3DObject::New in an owning ObjectPtr, so each test's objects are
// destroyed when they go out of scope.
Object Make(C3DObject* o) { return Object(o); }
Object NewObject() { return NewTestObject(Prefs()); }

// Gives the object four corners and two triangles at z 0.5. The exchange bytes below show the
// corners as (0,0), (1,0), (1,1) and (0,1), and the triangles as 0-1-2 and 0-2-3.
void AddSquare(C3DObject& o) { AddUnitSquare(o, 0, 0.5f); }

std::vector<uint8_t> Store(C3DObject& o) {
  return StoreBytes([&](CArchive& ar) { o.Serialize(ar); });
}

// Loading starts from a bare C3DObject::New(), since Serialize in load mode fills in everything
// the record holds.
Object Load(const std::vector<uint8_t>& bytes) {
  Object o = Make(C3DObject::New());
  LoadBytes(bytes, [&](CArchive& ar) { o->Serialize(ar); });
  return o;
}

// Writes the 16 floats of an identity matrix: i % 5 == 0 picks indices 0, 5, 10 and 15, the
// diagonal of a 4 x 4 matrix.
void Identity(ByteWriter& w) {
  for (int i = 0; i < 16; ++i) w.F32(i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(ObjectRecord, EmptyObjectMatchesTheHandWrittenBytes) {
  Object o = NewObject();
  o->m_name.name = "Box";
  // About 1/255. Each colour byte becomes a float component, and the low byte comes first:
  // 0x000080 gives 128, 0, 0, and 0x20FF40 gives 64, 255, 32.
  const float k = 0.003921569f;
  ByteWriter w;
  // Going by the bad-record cases below, the first int is the vertex count and the second the
  // facet count, both 0 here. The three identity blocks that follow are the object's three
  // matrices.
  w.I32(0).I32(0).I32(1);
  Identity(w);
  Identity(w);
  Identity(w);
  w.U32(0x000080).U32(0x20FF40);
  w.F32(128 * k).F32(0).F32(0).F32(1);                  // colour
  w.F32(64 * k).F32(255 * k).F32(32 * k).F32(1);        // diffuse
  w.F32(0.8f).F32(0.8f).F32(0.8f).F32(1);               // specular
  w.F32(0.8f).F32(0.8f).F32(0.8f).F32(1);               // ambient
  w.F32(0).F32(0).F32(0).F32(1).F32(50);                // emission, shininess
  w.I32(0).F32(0).F32(0).F32(0).I32(0);                 // dimmed, direction, index
  // The name "Box" has a one-byte length prefix of 3. The single 0 is a zero-length string, and -1
  // is the group number a bare object starts with.
  w.I32(1).Raw({3, 'B', 'o', 'x'}).Raw({0}).I32(-1);    // name record
  w.I32(0).I32(0);                                      // empty box polyhedron
  auto bytes = Store(*o);
  EXPECT_EQ(bytes, w.bytes);
  Object back = Load(bytes);
  EXPECT_EQ(back->m_name.name, "Box");
  EXPECT_EQ(back->m_pVertices->GetSize(), 0);
  // Storing the reloaded object gives back the same bytes, so nothing the record holds is lost or
  // changed on the way.
  EXPECT_EQ(Store(*back), bytes);
}

TEST(ObjectRecord, RoundTripIsBitExactAcrossStringLengthPrefixes) {
  struct Len {
    size_t n;
    size_t prefix;
  };
  // Each string length is paired with the size of its prefix. Below 255 the prefix is one byte;
  // from 255 to 0xFFFD it is three; from 0xFFFE up it is seven. The pairs 254/255 and
  // 0xFFFD/0xFFFE sit on both sides of each switch.
  const Len lengths[] = {{0, 1}, {254, 1}, {255, 3}, {0xFFFD, 3}, {0xFFFE, 7}, {70000, 7}};
  for (const Len& len : lengths) {
    Object o = NewObject();
    AddSquare(*o);
    o->m_pVertices->Renumber();
    (*o->m_pVertices)[1]->flags = VF_SELECTED | 0x80;
    CFacet* f = (*o->m_pFacets)[0];
    // Facet 0 gets a cached normal and a box so that both must survive the round trip (checked
    // below). Facet 1 never gets them, and must come back without a box.
    f->GetNormal();
    f->UpdateBox();
    f->colour = 0x00ABCDEF;
    f->flags = 0x3;
    // The square is flat, so the box polyhedron keeps only its top and bottom, which is why two
    // box facets are expected back.
    o->MakeBoxPolyhedron();
    o->m_name.name = std::string(len.n, 'n');
    o->m_name.group = "grp";
    o->m_name.groupNumber = 4;
    o->m_bDimmed = TRUE;
    o->m_direction = {0, 0, 1};
    o->m_directionIndex = 4;
    auto bytes = Store(*o);
    Object back = Load(bytes);
    EXPECT_EQ(Store(*back), bytes) << len.n;
    EXPECT_EQ(back->m_name.name.size(), len.n);
    EXPECT_EQ(back->m_name.group, "grp");
    EXPECT_EQ((*back->m_pVertices)[1]->flags, VF_SELECTED | 0x80u);
    const CFacet* g = (*back->m_pFacets)[0];
    EXPECT_EQ(g->colour, 0x00ABCDEFu);
    EXPECT_EQ(g->flags, 3u);
    EXPECT_NE(g->GetBox(), nullptr);
    EXPECT_NE(g->GetCachedNormal(), nullptr);
    EXPECT_EQ((*back->m_pFacets)[1]->GetBox(), nullptr);
    EXPECT_EQ(back->m_box.GetFacets().GetSize(), 2);
    // Ridges and the display buffer are not part of the record, so a loaded object has neither.
    EXPECT_EQ(back->m_pRidges->GetSize(), 0);
    EXPECT_EQ(back->GetRenderBuffer(), nullptr);
    EXPECT_TRUE(CheckMesh(*back->m_pVertices, *back->m_pFacets, nullptr).empty());
    // The prefix of the name: where its characters start shows its width.
    Object bare = NewObject();
    bare->m_name.name = std::string(len.n, 'n');
    // The baseline object already stores an empty name with a one-byte prefix. So the growth is n
    // characters plus the prefix minus 1; for example, n = 255 adds 255 + 3 - 1 = 257 bytes.
    EXPECT_EQ(Store(*bare).size(), Store(*NewObject()).size() + len.n + len.prefix - 1) << len.n;
  }
}

TEST(ObjectRecord, CornersAreNumberedByPositionAndIndicesLeftAlone) {
  Object o = NewObject();
  AddSquare(*o);
  o->m_pVertices->Renumber();
  auto current = Store(*o);
  // The new indices are 100, 107, 114 and 121. Each fits in one byte, so each four-byte index
  // field differs from its correct value only in its low byte.
  for (int i = 0; i < 4; ++i) (*o->m_pVertices)[i]->index = 100 + 7 * i;  // stale numbering
  auto stale = Store(*o);
  // Storing neither renumbers the vertices nor writes their indices back.
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*o->m_pVertices)[i]->index, 100 + 7 * i);
  ASSERT_EQ(stale.size(), current.size());
  // Only the four index fields of the vertex records differ.
  size_t differing = 0;
  for (size_t i = 0; i < stale.size(); ++i) differing += stale[i] != current[i];
  EXPECT_LE(differing, 4u);
  // Skips the 4-byte vertex count and the four 20-byte vertex records. Everything after them, the
  // facets' corner numbers included, is the same, so corners are written by vertex position rather
  // than by the stored index.
  EXPECT_EQ(std::vector<uint8_t>(stale.begin() + 4 + 80, stale.end()),
            std::vector<uint8_t>(current.begin() + 4 + 80, current.end()));
  Object back = Load(stale);
  // The corner still resolves to the vertex at position 3, even though that vertex's stored index
  // was 121.
  EXPECT_EQ((*back->m_pFacets)[1]->v[2], (*back->m_pVertices)[3]);
}

TEST(ObjectRecord, MatricesRecordIsThreeMatrices) {
  Object o = NewObject();
  o->m_matrix.SetTranslate({1, 2, 3});
  o->m_localAxes.SetRotateZ(0.5f);
  auto bytes = StoreBytes([&](CArchive& ar) { o->SerializeMatrices(ar); });
  // Three matrices of 16 four-byte floats each: 3 x 64 = 192 bytes.
  ASSERT_EQ(bytes.size(), 192u);
  Object back = NewObject();
  LoadBytes(bytes, [&](CArchive& ar) { back->SerializeMatrices(ar); });
  EXPECT_TRUE(back->m_matrix == o->m_matrix);
  EXPECT_TRUE(back->m_localAxes == o->m_localAxes);
  EXPECT_TRUE(back->m_savedMatrix.IsIdentity());
}

TEST(ExchangeRecord, WritesDoublesAndPositionsAndReadsBack) {
  Object o = NewObject();
  AddSquare(*o);
  o->m_matrix.SetTranslate({0, 0, 2});
  auto bytes = StoreBytes([&](CArchive& ar) { o->WriteObjectExchange(ar); });
  ByteWriter w;
  // The exchange matrix is written as 16 doubles. SetTranslate({0,0,2}) puts the 2 at index 14,
  // which is also the entry read back from m[14].
  for (int i = 0; i < 16; ++i) w.F64(i % 5 == 0 ? 1.0 : (i == 14 ? 2.0 : 0.0));
  w.I32(4);
  const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Each vertex is written as x, y, z doubles and then its number. The positions are in model
  // coordinates, with z 0.5, and are not moved by the translation.
  for (int i = 0; i < 4; ++i) w.F64(xy[i][0]).F64(xy[i][1]).F64(0.5).I32(i);
  // Facet count 2, then each facet as its corner count 3 and its corner numbers: 0 1 2 and 0 2 3.
  w.I32(2).I32(3).I32(0).I32(1).I32(2).I32(3).I32(0).I32(2).I32(3);
  EXPECT_EQ(bytes, w.bytes);

  Object back = NewObject();
  // A face colour other than the preference is set first, so the checks below show that reading
  // replaces it with the preference's 0x20FF40 and paints every facet in that colour.
  back->SetFaceColor(0x111111);
  LoadBytes(bytes, [&](CArchive& ar) { back->ReadObjectExchange(ar, Prefs()); });
  EXPECT_EQ(back->m_matrix.m[14], 2.0f);
  ASSERT_EQ(back->m_pVertices->GetSize(), 4);
  EXPECT_TRUE((*back->m_pVertices)[2]->GetPosition().IsIdentical({1, 1, 0.5f}));
  EXPECT_EQ((*back->m_pFacets)[1]->v[2], (*back->m_pVertices)[3]);
  EXPECT_EQ(back->GetFaceColor(), 0x20FF40u);
  EXPECT_EQ((*back->m_pFacets)[0]->colour, 0x20FF40u);
  // Reading builds the ridges: the square's four sides plus the shared diagonal make 5.
  EXPECT_EQ(back->m_pRidges->GetSize(), 5);
  EXPECT_EQ(CheckMesh(*back->m_pVertices, *back->m_pFacets, back->m_pRidges, {.ridgesComplete = true}),
            std::vector<std::string>{});
}

TEST(ExchangeRecord, TheStoredVertexNumberIsIgnored) {
  ByteWriter w;
  for (int i = 0; i < 16; ++i) w.F64(i % 5 == 0 ? 1.0 : 0.0);
  w.I32(3);
  // Vertex i is at (i, i*i, 1), and every stored number is 99. The indices must still come out as
  // 0, 1, 2 in the order the vertices were read.
  for (int i = 0; i < 3; ++i) w.F64(i).F64(i * i).F64(1).I32(99);
  w.I32(1).I32(3).I32(2).I32(1).I32(0);
  Object o = NewObject();
  LoadBytes(w.bytes, [&](CArchive& ar) { o->ReadObjectExchange(ar, Prefs()); });
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*o->m_pVertices)[i]->index, i);
  EXPECT_EQ((*o->m_pFacets)[0]->v[0], (*o->m_pVertices)[2]);
}

TEST(MeshResultRecord, ReadsTrianglesAndQuads) {
  ByteWriter w;
  // The record has no matrix. It starts with 5 points of three doubles each, then the facet count,
  // then each facet as its corner count followed by its corner numbers.
  w.I32(5);
  const double pts[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}};
  for (auto& p : pts) w.F64(p[0]).F64(p[1]).F64(p[2]);
  w.I32(3);
  w.I32(4).I32(3).I32(2).I32(1).I32(0);
  w.I32(3).I32(0).I32(1).I32(4);
  w.I32(3).I32(1).I32(2).I32(4);
  Object o = NewObject();
  LoadBytes(w.bytes, [&](CArchive& ar) { o->ReadMeshResult(ar); });
  ASSERT_EQ(o->m_pFacets->GetSize(), 3);
  EXPECT_EQ((*o->m_pFacets)[0]->GetCount(), 4);
  EXPECT_EQ((*o->m_pFacets)[1]->GetCount(), 3);
  // The quad's 4 sides are ridges. The two triangles 0-1-4 and 1-2-4 add 1-4, 4-0 and 2-4; their
  // side 0-1 is already a quad side and 1-4 is shared. That makes 4 + 3 = 7.
  EXPECT_EQ(o->m_pRidges->GetSize(), 7);
  EXPECT_TRUE(o->m_matrix.IsIdentity());
  EXPECT_EQ(CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, {.ridgesComplete = true}),
            std::vector<std::string>{});
}

// Each reader on records that lie about their sizes or numbers.
TEST(ObjectRecords, BadRecordsAreFormatErrorsAndLeaveADeletableObject) {
  enum Reader { archive, exchange, result };
  struct Bad {
    const char* name;
    Reader reader;
    std::function<void(ByteWriter&)> write;
  };
  // Stands for the exchange record's matrix: 16 zero doubles.
  auto matrix = [](ByteWriter& w) {
    for (int i = 0; i < 16; ++i) w.F64(0);
  };
  auto vertex3 = [](ByteWriter& w) { w.F64(0).F64(0).F64(0); };
  // Each case writes only as far as its fault, so the reader must notice a count, a corner number
  // or a prefix that the bytes after it cannot back up.
  const Bad cases[] = {
      {"archive: negative vertex count", archive, [](ByteWriter& w) { w.I32(-1); }},
      {"archive: vertex count beyond data", archive, [](ByteWriter& w) { w.I32(1000).I32(0); }},
      {"archive: corner number out of range", archive,
       [](ByteWriter& w) {
         // One vertex record (index, flags, x, y, z), then one facet of 3 corners numbered 0, 0,
         // 1. With a single vertex, 1 is past the end.
         w.I32(1).I32(0).U32(0).F32(0).F32(0).F32(0).I32(1).I32(3).I32(0).I32(0).I32(1);
         for (int i = 0; i < 8; ++i) w.I32(0);  // enough bytes that only the number is wrong
       }},
      {"archive: cut off in the names", archive,
       [](ByteWriter& w) {
         w.I32(0).I32(0).I32(1);
         // Zeros in place of the three matrices (48), the two colours, the 21 material floats and
         // the 5 fields that follow them, all 4 bytes wide. The name then claims 200 characters
         // but only one follows.
         for (int i = 0; i < 48 + 2 + 21 + 5; ++i) w.I32(0);
         w.I32(1).Raw({200, 'a'});
       }},
      {"exchange: negative vertex count", exchange, [&](ByteWriter& w) { matrix(w), w.I32(-5); }},
      {"exchange: vertex count beyond data", exchange, [&](ByteWriter& w) { matrix(w), w.I32(2), vertex3(w), w.I32(0); }},
      {"exchange: five corners", exchange,
       [&](ByteWriter& w) { matrix(w), w.I32(1), vertex3(w), w.I32(0), w.I32(1).I32(5).I32(0).I32(0).I32(0).I32(0).I32(0); }},
      {"exchange: number equal to the count", exchange,
       [&](ByteWriter& w) { matrix(w), w.I32(1), vertex3(w), w.I32(0), w.I32(1).I32(3).I32(0).I32(1).I32(0); }},
      {"result: facet count beyond data", result, [&](ByteWriter& w) { w.I32(1), vertex3(w), w.I32(50).I32(3); }},
      {"result: negative number", result,
       [&](ByteWriter& w) { w.I32(1), vertex3(w), w.I32(1).I32(3).I32(0).I32(-1).I32(0); }},
      {"result: quad cut short", result, [&](ByteWriter& w) { w.I32(1), vertex3(w), w.I32(1).I32(4).I32(0).I32(0).I32(0); }},
      {"result: kind 7", result,
       [&](ByteWriter& w) { w.I32(1), vertex3(w), w.I32(1).I32(7).I32(0).I32(0).I32(0).I32(0).I32(0); }},
  };
  for (const Bad& c : cases) {
    ByteWriter w;
    c.write(w);
    // The archive case starts from a bare object, as Load does; the other readers start from a
    // created one.
    Object o = c.reader == archive ? Make(C3DObject::New()) : NewObject();
    EXPECT_THROW(LoadBytes(w.bytes,
                           [&](CArchive& ar) {
                             if (c.reader == archive) o->Serialize(ar);
                             if (c.reader == exchange) o->ReadObjectExchange(ar, Prefs());
                             if (c.reader == result) o->ReadMeshResult(ar);
                           }),
                 CArchiveException)
        << c.name;
    // A failed archive read can leave the vertex list unset. Where it does exist, whatever was
    // read must still be a consistent mesh, since the object is destroyed at the end of each pass.
    if (o->m_pVertices != nullptr) {
      EXPECT_TRUE(CheckMesh(*o->m_pVertices, *o->m_pFacets, nullptr).empty()) << c.name;
    }
  }
}

}  // namespace
