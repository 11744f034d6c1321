#pragma once
// What crosses between the editor and the XVL interface library: the two
// option records passed with WriteXVL / ReadXVL (XvlOptions.h), the entry points of the
// library, and the two exchange files. Both sides include this one header,
// so their layouts cannot drift apart.
//
// Exchange file editor -> library (WriteXVL, WriteXVL_Double), no header,
// little-endian, fields packed:
//   int32 N | N x (x, y, z) as float32 (double: float64) | int32 K |
//   K x int32: the corners of each face, then -1.
// Exchange file library -> editor (ReadXVL, ReadXVL_Double):
//   int32 N | N x (x, y, z) as float32 (double: float64) | int32 F |
//   the corners of each of the F faces, each face followed by -1 (the number
//   of words is not written).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "XvlOptions.h"

extern "C" {

// The library's exports, as the editor binds them by name. Paths are UTF-8.
// The conversions return 1 on success and 0 on failure.
typedef int32_t (*PFN_GetDLLVersion)(void);
typedef int32_t (*PFN_GetLatticeCopyright)(char* buffer, int32_t size);
typedef int32_t (*PFN_WriteXVL)(const char* xvlPath, const char* exchangePath, const tagXVL_WRITE_OPTION* option);
typedef int32_t (*PFN_ReadXVL)(const char* xvlPath, const char* exchangePath, const tagXVL_READ_OPTION* option);

// A shared library cannot refuse to load, so the editor calls the start-up
// export right after loading and the shut-down export before unloading.
// Start-up shows its failure text through `messageBox` (NULL: standard
// error) and returns 0; the editor then unloads the library and runs
// without XVL. The same callback shows the library's other messages.
typedef int32_t (*PFN_PelorixMessageBox)(const char* text, uint32_t type);
typedef int32_t (*PFN_PelorixInitInstance)(PFN_PelorixMessageBox messageBox);
typedef void (*PFN_PelorixExitInstance)(void);

}  // extern "C"

// Export names, for binding and for tests.
#define PELORIX_EXPORT_NAMES                                                                    \
  "GetDLLVersion", "GetLatticeCopyright", "WriteXVL", "WriteXVL_Double", "ReadXVL", "ReadXVL_Double", \
      "PelorixInitInstance", "PelorixExitInstance"

// ---- Exchange-file layouts -------------------------------------------------

class CArchive;

// The word that ends each face's corner list.
constexpr int32_t kXvlFaceEnd = -1;
// Bytes of one vertex in an exchange file.
constexpr uint64_t XvlVertexBytes(bool doubles) { return doubles ? 3 * sizeof(double) : 3 * sizeof(float); }
constexpr uint64_t kXvlCountBytes = sizeof(int32_t);
static_assert(XvlVertexBytes(false) == 12 && XvlVertexBytes(true) == 24 && kXvlCountBytes == 4);

// A mesh as both exchange files carry it.
struct CXvlExchangeMesh {
  std::vector<double> coords;      // x, y, z of each vertex, in vertex order
  std::vector<int32_t> faceWords;  // the corners of each face, then kXvlFaceEnd

  int32_t VertexCount() const { return static_cast<int32_t>(coords.size() / 3); }
  // The number of kXvlFaceEnd words.
  int32_t FaceCount() const;
  void AddVertex(double x, double y, double z) { coords.insert(coords.end(), {x, y, z}); }
  void AddFace(std::initializer_list<int32_t> corners);
};

// Editor -> library. Writing throws the archive's exceptions. Reading checks
// everything before use and throws CArchiveException (badFormat, endOfFile)
// on a bad file: a negative count, a count larger than the rest of the file,
// a coordinate that is not finite, a corner outside 0..N-1, a face with
// fewer than three corners, or a last face without its -1.
void WriteXvlMeshExchange(CArchive& ar, const CXvlExchangeMesh& mesh, bool doubles);
void ReadXvlMeshExchange(CArchive& ar, CXvlExchangeMesh& mesh, bool doubles);

// Library -> editor. Reading checks counts and corners (0..N-1) the same
// way; faces with fewer than three corners are kept for the reader to drop.
void WriteXvlTessellationExchange(CArchive& ar, const CXvlExchangeMesh& mesh, bool doubles);
void ReadXvlTessellationExchange(CArchive& ar, CXvlExchangeMesh& mesh, bool doubles);
