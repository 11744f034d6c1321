// The exchange files: layouts to the byte, and bad files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "TestSupport.h"
#include "platform/Archive.h"

namespace {

// Writes the mesh into memory through an archive and returns its bytes. toLibrary picks the mesh
// exchange writer and false picks the tessellation writer. doubles picks 8-byte coordinates, which
// the size checks below count as 24 bytes per vertex against 12 for floats.
std::vector<uint8_t> Store(const CXvlExchangeMesh& mesh, bool doubles, bool toLibrary) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    if (toLibrary)
      WriteXvlMeshExchange(ar, mesh, doubles);
    else
      WriteXvlTessellationExchange(ar, mesh, doubles);
    ar.Close();
  }
  return file.Data();
}

// Little-endian words in the order given.
struct Bytes {
  std::vector<uint8_t> b;
  // Appends v as four bytes, lowest first, from its 32-bit pattern. For example, 9 gives 09 00 00
  // 00 and -1 gives FF FF FF FF.
  Bytes& I(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // Copies the float's bit pattern into a word and hands it to I. The bytes are then the float32
  // laid out little-endian.
  Bytes& F(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return I(static_cast<int32_t>(u));
  }
};

// Reads the bytes back with the reader that matches the direction. Bad input surfaces as a throw
// from the reader, which the refusal tests expect as CArchiveException.
void LoadMesh(const std::vector<uint8_t>& bytes, bool doubles, bool toLibrary, CXvlExchangeMesh& mesh) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  if (toLibrary)
    ReadXvlMeshExchange(ar, mesh, doubles);
  else
    ReadXvlTessellationExchange(ar, mesh, doubles);
}

}  // namespace

// Float layout to the library: vertex count 7, then 21 coordinates, then the word count 9, then
// the corners with -1 closing each face. In doubles the size is 4 + 7*24 + 4 + 9*4 = 208 bytes.
TEST(Exchange, TriangleAndQuadToTheLibrary) {
  CXvlExchangeMesh m = TriangleAndQuad();
  std::vector<uint8_t> bytes = Store(m, false, true);
  Bytes expect;
  expect.I(7);
  for (double c : m.coords) expect.F(static_cast<float>(c));
  expect.I(9).I(0).I(1).I(2).I(-1).I(3).I(4).I(5).I(6).I(-1);
  EXPECT_EQ(bytes, expect.b);
  EXPECT_EQ(Store(m, true, true).size(), 4 + 7 * 24 + 4 + 9 * 4u);
}

// In the editor direction the second count holds faces rather than words. It sits at offset 4 +
// 7*24 = 172, right after the vertices, and holds 2 here while the words still number 9.
TEST(Exchange, FacesBackToTheEditorCountFaces) {
  CXvlExchangeMesh m = TriangleAndQuad();
  std::vector<uint8_t> bytes = Store(m, true, false);
  ASSERT_EQ(bytes.size(), 4 + 7 * 24 + 4 + 9 * 4u);
  int32_t f;
  std::memcpy(&f, &bytes[4 + 7 * 24], 4);
  EXPECT_EQ(f, 2);
  CXvlExchangeMesh back;
  LoadMesh(bytes, true, false, back);
  EXPECT_EQ(back.coords, m.coords);
  EXPECT_EQ(back.faceWords, m.faceWords);
}

TEST(Exchange, EmptyMeshes) {
  CXvlExchangeMesh empty;
  // An empty mesh is just the two zero counts, 8 bytes in all.
  EXPECT_EQ(Store(empty, false, true), Bytes().I(0).I(0).b);
  CXvlExchangeMesh back;
  LoadMesh(Bytes().I(0).I(0).b, false, true, back);
  EXPECT_EQ(back.VertexCount(), 0);
  EXPECT_EQ(back.FaceCount(), 0);
}

TEST(Exchange, BadFilesToTheLibraryAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three vertices (0,0,0), (1,0,0) and (0,1,0), with no count or face words after them.
  auto three = [] { return Bytes().I(3).F(0).F(0).F(0).F(1).F(0).F(0).F(0).F(1).F(0); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"negative N", Bytes().I(-1).I(0).b},
      {"N larger than the file", Bytes().I(1000000000).I(0).b},
      {"NaN coordinate", Bytes().I(1).F(nan).F(0).F(0).I(0).b},
      {"negative K", three().I(-4).b},
      {"K larger than the file", three().I(1 << 30).I(0).b},
      {"corner >= N", three().I(4).I(0).I(1).I(3).I(-1).b},
      {"corner below -1", three().I(4).I(0).I(1).I(-2).I(-1).b},
      {"face with two corners", three().I(3).I(0).I(1).I(-1).b},
      {"empty face", three().I(5).I(0).I(1).I(2).I(-1).I(-1).b},
      {"last face without -1", three().I(3).I(0).I(1).I(2).b},
      {"file ends in the vertices", Bytes().I(2).F(0).F(0).F(0).b},
      {"no K at all", three().b},
  };
  for (const Case& c : cases) {
    CXvlExchangeMesh m;
    EXPECT_THROW(LoadMesh(c.bytes, false, true, m), CArchiveException) << c.what;
  }
  CXvlExchangeMesh ok;
  // The smallest accepted face section: K = 4 words making one triangle ended by -1.
  EXPECT_NO_THROW(LoadMesh(three().I(4).I(0).I(1).I(2).I(-1).b, false, true, ok));
  EXPECT_EQ(ok.FaceCount(), 1);
}

TEST(Exchange, BadFilesToTheEditorAreRefusedShortFacesKept) {
  auto three = [] { return Bytes().I(3).F(0).F(0).F(0).F(1).F(0).F(0).F(0).F(1).F(0); };
  CXvlExchangeMesh m;
  // A face of two corners reaches the editor, which drops it.
  LoadMesh(three().I(2).I(0).I(1).I(-1).I(0).I(1).I(2).I(-1).b, false, false, m);
  EXPECT_EQ(m.FaceCount(), 2);
  // One face whose corner 3 is out of range, since N is 3.
  EXPECT_THROW(LoadMesh(three().I(1).I(0).I(3).I(2).I(-1).b, false, false, m), CArchiveException);
  EXPECT_THROW(LoadMesh(three().I(-1).b, false, false, m), CArchiveException);
  // Five faces claimed but only one present, so the reader runs off the end.
  EXPECT_THROW(LoadMesh(three().I(5).I(0).I(1).I(2).I(-1).b, false, false, m), CArchiveException);
  // One face whose corner list never reaches its -1.
  EXPECT_THROW(LoadMesh(three().I(1).I(0).I(1).b, false, false, m), CArchiveException);
}
