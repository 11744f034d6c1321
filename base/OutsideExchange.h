#pragma once
// What crosses between the editor and the two outside mesh libraries: the
// polygon-mesh library (libdrunel.so) and the merge-and-cut library
// (libostrel.so). One definition of every file layout and record, used by
// the editor's object records and by both libraries, so that the bytes
// agree on both sides. All values are little-endian without padding;
// every count, corner count and vertex number read is checked before use,
// and a bad one raises the archive's bad-format exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// ---- exports -------------------------------------------------------------

// Size of the output-path buffer the cut library fills (NUL included).
constexpr size_t kOutsidePathSize = 260;

// The options of a re-polygonization, handed over as four int32 in this
// order.
struct tagPOLYMESH_OPTION {
  int32_t orientation;  // POLYMESH_AXIS_X, _Y or _Z
  int32_t makeSolid;    // 0 or 1
  int32_t gapSize;      // 4 to 32
  int32_t detail;       // 1, 2, 5, 10, 20, 50, 100, 200, 500 or 1000
};
static_assert(sizeof(tagPOLYMESH_OPTION) == 16);

enum : int32_t { POLYMESH_AXIS_X = 3, POLYMESH_AXIS_Y = 12, POLYMESH_AXIS_Z = 48 };

// The values the options dialog starts with.
constexpr tagPOLYMESH_OPTION kDefaultPolyMeshOption = {POLYMESH_AXIS_Z, 0, 8, 5};

extern "C" {
using PFN_OutsideGetDLLVersion = int32_t (*)();
// Polygon-mesh library.
using PFN_DrunelLoad = int32_t (*)(const char* path);
using PFN_DrunelGetPolyMesh = int32_t (*)(const char* path, const tagPOLYMESH_OPTION* option);
using PFN_DrunelTest = int32_t (*)(int32_t parameter, const char* path);
// Merge-and-cut library.
using PFN_OstrelGetCrossLine = int32_t (*)(const char* input, char* output, const double point[3],
                                           const double normal[3]);
using PFN_OstrelCutByPlane = int32_t (*)(const char* input, char* output, const double point[3],
                                         const double normal[3], int32_t fill);
}

// Prefixes of the temporary files: the editor's inputs, and each
// library's outputs.
inline constexpr char kOutsideInputPrefix[] = "ZVX";
inline constexpr char kDrunelOutputPrefix[] = "DRN";
inline constexpr char kOstrelOutputPrefix[] = "OST";

// ---- record items --------------------------------------------------------

// Mesh exchange file (the points handed to the polygon-mesh library):
// int32 object count; per object int32 vertex count, then per vertex
// x, y, z (double, world), hasDirection (int32), angle (double).
constexpr uint64_t kExchangePointBytes = 3 * 8 + 4 + 8;
void WriteExchangePoint(CArchive& ar, double x, double y, double z, int32_t hasDirection, double angle);

// Object exchange record: 16 doubles of the model matrix (row-major),
// int32 N, N times {x, y, z double, int32 number}, int32 F, F times
// {int32 n, n int32 vertex numbers}.
constexpr uint64_t kExchangeVertexBytes = 3 * 8 + 4;
constexpr uint64_t kExchangeMinFacetBytes = 4 + 3 * 4;
void WriteExchangeMatrix(CArchive& ar, const double m[16]);
void ReadExchangeMatrix(CArchive& ar, double m[16]);
void WriteExchangeVertex(CArchive& ar, double x, double y, double z, int32_t number);
// The stored number is skipped: a vertex is numbered by its position.
void ReadExchangeVertex(CArchive& ar, double& x, double& y, double& z);
void WriteExchangeFacet(CArchive& ar, int32_t n, const int32_t* corners);
// Returns the corner count (3 or 4); each corner lies in [0, vertexCount).
int ReadExchangeFacet(CArchive& ar, int32_t vertexCount, int32_t corners[4]);

// Mesh result record (written by the polygon-mesh library): int32 N, N
// times x, y, z double, int32 F, F times {int32 kind, 3 or 4 numbers}.
constexpr uint64_t kResultVertexBytes = 3 * 8;
constexpr uint64_t kResultMinFacetBytes = 4 + 3 * 4;
void WriteResultFacet(CArchive& ar, int32_t n, const int32_t* corners);
// As ReadExchangeFacet; a kind other than 3 or 4 is a bad format.
int ReadResultFacet(CArchive& ar, int32_t vertexCount, int32_t corners[4]);

// ---- whole meshes (the libraries' side) ----------------------------------

// One mesh as the libraries hold it: vertex positions and facets of 3 or 4
// corners (facet f uses corners[start[f] .. start[f + 1])).
struct CExchangeMesh {
  double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<double> xyz;
  std::vector<int32_t> start{0};
  std::vector<int32_t> corners;

  int32_t VertexCount() const { return static_cast<int32_t>(xyz.size() / 3); }
  int32_t FacetCount() const { return static_cast<int32_t>(start.size() - 1); }
  int FacetSize(int32_t f) const { return start[f + 1] - start[f]; }
  const int32_t* Facet(int32_t f) const { return corners.data() + start[f]; }
  int32_t AddVertex(double x, double y, double z);
  void AddFacet(const int32_t* c, int n);
  void Clear();
};

void WriteObjectExchange(CArchive& ar, const CExchangeMesh& mesh);
void ReadObjectExchange(CArchive& ar, CExchangeMesh& mesh);
void WriteMeshResult(CArchive& ar, const CExchangeMesh& mesh);
void ReadMeshResult(CArchive& ar, CExchangeMesh& mesh);

// One point of the mesh exchange file.
struct CExchangePoint {
  double x, y, z;
  int32_t hasDirection;
  double angle;
};

// Whole files. The readers throw the archive's and the file's exceptions;
// the writers write into an existing or new file at `path`.
std::vector<CExchangePoint> ReadMeshExchangeFile(const std::string& path);
void WriteMeshExchangeFile(const std::string& path, const std::vector<std::vector<CExchangePoint>>& objects);
std::vector<CExchangeMesh> ReadObjectExchangeFile(const std::string& path);
void WriteObjectExchangeFile(const std::string& path, const std::vector<CExchangeMesh>& objects);
CExchangeMesh ReadMeshResultFile(const std::string& path);

// A library's output file: a new file made exclusively beside `input`
// with the library's prefix. Empty when none can be made.
std::string CreateOutputFileBeside(const std::string& input, const char* prefix);
