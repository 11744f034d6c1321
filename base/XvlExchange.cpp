/*
 * Writes and reads the two exchange files through CArchive. Both files share the vertex block,
 * handled by WriteVertices and ReadVertices. They differ in the count before the face words: the
 * mesh file gives the number of words, while the tessellation file gives the number of faces, so
 * its reader scans each face up to its end word. The readers check each value as they read it and
 * throw through the archive.
 */
#include "base/XvlExchange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Archive.h"

namespace {

int32_t CheckedCount(size_t count, const CArchive& ar) {
  // A count that does not fit the int32 field is refused with the archive's bad-format exception.
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) ar.ThrowBadFormat();
  return static_cast<int32_t>(count);
}

void WriteVertices(CArchive& ar, const CXvlExchangeMesh& mesh, bool doubles) {
  ar << CheckedCount(mesh.coords.size() / 3, ar);
  // Coordinates that do not make a whole vertex are dropped, matching the count written. For
  // example, 7 doubles write N = 2 and six coordinates.
  size_t n = mesh.coords.size() / 3 * 3;
  for (size_t i = 0; i < n; ++i) {
    if (doubles)
      ar << mesh.coords[i];
    else
      ar << static_cast<float>(mesh.coords[i]);
  }
}

// N, then N vertices; sized from the file only after checking that the
// bytes are really there.
void ReadVertices(CArchive& ar, CXvlExchangeMesh& mesh, bool doubles) {
  const int32_t n = ar.ReadCount(XvlVertexBytes(doubles));
  mesh.coords.assign(static_cast<size_t>(n) * 3, 0.0);
  for (double& c : mesh.coords) {
    if (doubles) {
      ar >> c;
    } else {
      float f = 0;
      ar >> f;
      c = f;
    }
    // A NaN or an infinity in either width rejects the whole file.
    if (!std::isfinite(c)) ar.ThrowBadFormat();
  }
}

void CheckCorner(const CArchive& ar, int32_t word, int32_t vertexCount) {
  // The end word is the only negative value allowed.
  if (word != kXvlFaceEnd && (word < 0 || word >= vertexCount)) ar.ThrowBadFormat();
}

void WriteFaceWords(CArchive& ar, const std::vector<int32_t>& words) {
  for (int32_t w : words) ar << w;
}

}  // namespace

int32_t CXvlExchangeMesh::FaceCount() const {
  return static_cast<int32_t>(std::count(faceWords.begin(), faceWords.end(), kXvlFaceEnd));
}

void CXvlExchangeMesh::AddFace(std::initializer_list<int32_t> corners) {
  faceWords.insert(faceWords.end(), corners);
  faceWords.push_back(kXvlFaceEnd);
}

void WriteXvlMeshExchange(CArchive& ar, const CXvlExchangeMesh& mesh, bool doubles) {
  WriteVertices(ar, mesh, doubles);
  ar << CheckedCount(mesh.faceWords.size(), ar);
  WriteFaceWords(ar, mesh.faceWords);
}

void ReadXvlMeshExchange(CArchive& ar, CXvlExchangeMesh& mesh, bool doubles) {
  ReadVertices(ar, mesh, doubles);
  const int32_t k = ar.ReadCount(kXvlCountBytes);
  const int32_t n = mesh.VertexCount();
  mesh.faceWords.assign(static_cast<size_t>(k), 0);
  int32_t corners = 0;
  for (int32_t& w : mesh.faceWords) {
    ar >> w;
    CheckCorner(ar, w, n);
    if (w != kXvlFaceEnd) {
      ++corners;
    } else {
      // Faces with one or two corners are refused. A -1 straight after another -1 is an empty face
      // and throws here too.
      if (corners < 3) ar.ThrowBadFormat();
      corners = 0;
    }
  }
  // Corners left over at the end mean that the last face has no end word.
  if (corners != 0) ar.ThrowBadFormat();
}

void WriteXvlTessellationExchange(CArchive& ar, const CXvlExchangeMesh& mesh, bool doubles) {
  WriteVertices(ar, mesh, doubles);
  // F is the number of end words, which the reader needs in order to know where the face words
  // stop.
  ar << mesh.FaceCount();
  WriteFaceWords(ar, mesh.faceWords);
}

void ReadXvlTessellationExchange(CArchive& ar, CXvlExchangeMesh& mesh, bool doubles) {
  ReadVertices(ar, mesh, doubles);
  // Every face takes at least its -1.
  const int32_t f = ar.ReadCount(kXvlCountBytes);
  const int32_t n = mesh.VertexCount();
  // The number of words is not in this file, so the vector grows as faces are read. A bare -1 is
  // kept as an empty face.
  mesh.faceWords.clear();
  for (int32_t face = 0; face < f; ++face) {
    int32_t w = 0;
    do {
      ar >> w;
      CheckCorner(ar, w, n);
      mesh.faceWords.push_back(w);
    } while (w != kXvlFaceEnd);
  }
}
