/*
 * Encodes and decodes the header's layouts through CArchive in three layers: single items, whole
 * mesh records built from them, and whole files built from those. ReadFile and WriteFile open the
 * file, run the body on an archive with a 1 MiB buffer, and close the archive before the file.
 * Readers pass ReadCount the smallest byte size of one item. CExchangeMesh keeps facets as offsets
 * into one corner array, which AddFacet extends and Clear resets.
 */
#include "base/OutsideExchange.h"

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/TempFiles.h"

namespace {

// Whole files go through a larger buffer than the framework's: meshes of
// millions of facets cross here.
constexpr size_t kFileBuffer = 1 << 20;

int ReadCorners(CArchive& ar, int32_t n, int32_t vertexCount, int32_t corners[4]) {
  // A corner count other than 3 or 4, or a corner outside [0, vertexCount), raises the bad-format
  // exception before anything is stored.
  if (n != 3 && n != 4) ar.ThrowBadFormat();
  for (int32_t k = 0; k < n; ++k) {
    int32_t c = 0;
    ar >> c;
    if (c < 0 || c >= vertexCount) ar.ThrowBadFormat();
    corners[k] = c;
  }
  return n;
}

template <class F>
void ReadFile(const std::string& path, F body) {
  // shareDenyWrite keeps others from writing the file while it is read.
  CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
  CArchive ar(&file, CArchive::load, kFileBuffer);
  body(ar);
  ar.Close();
  file.Close();
}

template <class F>
void WriteFile(const std::string& path, F body) {
  // modeCreate empties an existing file, and shareExclusive keeps others out while writing.
  CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  CArchive ar(&file, CArchive::store, kFileBuffer);
  body(ar);
  ar.Close();
  file.Close();
}

}  // namespace

void WriteExchangePoint(CArchive& ar, double x, double y, double z, int32_t hasDirection, double angle) {
  ar << x << y << z << hasDirection << angle;
}

void WriteExchangeMatrix(CArchive& ar, const double m[16]) {
  for (int i = 0; i < 16; ++i) ar << m[i];
}

void ReadExchangeMatrix(CArchive& ar, double m[16]) {
  for (int i = 0; i < 16; ++i) ar >> m[i];
}

void WriteExchangeVertex(CArchive& ar, double x, double y, double z, int32_t number) {
  ar << x << y << z << number;
}

void ReadExchangeVertex(CArchive& ar, double& x, double& y, double& z) {
  int32_t number = 0;
  // The number is read only to reach the next vertex; the vertex's position is its number.
  ar >> x >> y >> z >> number;
}

void WriteExchangeFacet(CArchive& ar, int32_t n, const int32_t* corners) {
  ar << n;
  for (int32_t k = 0; k < n; ++k) ar << corners[k];
}

int ReadExchangeFacet(CArchive& ar, int32_t vertexCount, int32_t corners[4]) {
  int32_t n = 0;
  ar >> n;
  return ReadCorners(ar, n, vertexCount, corners);
}

void WriteResultFacet(CArchive& ar, int32_t n, const int32_t* corners) { WriteExchangeFacet(ar, n, corners); }

int ReadResultFacet(CArchive& ar, int32_t vertexCount, int32_t corners[4]) {
  return ReadExchangeFacet(ar, vertexCount, corners);
}

// ---- whole meshes --------------------------------------------------------

int32_t CExchangeMesh::AddVertex(double x, double y, double z) {
  xyz.push_back(x);
  xyz.push_back(y);
  xyz.push_back(z);
  // The index of the new vertex, so the first one added gives 0.
  return VertexCount() - 1;
}

void CExchangeMesh::AddFacet(const int32_t* c, int n) {
  corners.insert(corners.end(), c, c + n);
  // start holds one more offset than there are facets. After Clear, one triangle makes start {0,
  // 3}, and FacetSize(0) is 3.
  start.push_back(static_cast<int32_t>(corners.size()));
}

void CExchangeMesh::Clear() {
  xyz.clear();
  // A single 0 rather than empty, so FacetCount is 0 and the first AddFacet has a start to build
  // on.
  start.assign(1, 0);
  corners.clear();
}

void WriteObjectExchange(CArchive& ar, const CExchangeMesh& mesh) {
  WriteExchangeMatrix(ar, mesh.matrix);
  const int32_t n = mesh.VertexCount();
  ar << n;
  // The position is written as the vertex number, which ReadExchangeVertex drops.
  for (int32_t i = 0; i < n; ++i) WriteExchangeVertex(ar, mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2], i);
  const int32_t f = mesh.FacetCount();
  ar << f;
  for (int32_t i = 0; i < f; ++i) WriteExchangeFacet(ar, mesh.FacetSize(i), mesh.Facet(i));
}

void ReadObjectExchange(CArchive& ar, CExchangeMesh& mesh) {
  mesh.Clear();
  ReadExchangeMatrix(ar, mesh.matrix);
  // Vertices are read before facets, since n bounds every corner.
  const int32_t n = ar.ReadCount(kExchangeVertexBytes);
  mesh.xyz.resize(3 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ReadExchangeVertex(ar, mesh.xyz[3 * i], mesh.xyz[3 * i + 1], mesh.xyz[3 * i + 2]);
  const int32_t f = ar.ReadCount(kExchangeMinFacetBytes);
  mesh.start.reserve(static_cast<size_t>(f) + 1);
  // Three corners per facet is the smallest the record allows; four-corner facets grow the vector
  // further.
  mesh.corners.reserve(3 * static_cast<size_t>(f));
  int32_t c[4];
  for (int32_t i = 0; i < f; ++i) mesh.AddFacet(c, ReadExchangeFacet(ar, n, c));
}

void WriteMeshResult(CArchive& ar, const CExchangeMesh& mesh) {
  const int32_t n = mesh.VertexCount();
  ar << n;
  // Unlike the object record, there is no matrix and no vertex numbers, only the flat coordinates.
  for (double d : mesh.xyz) ar << d;
  const int32_t f = mesh.FacetCount();
  ar << f;
  for (int32_t i = 0; i < f; ++i) WriteResultFacet(ar, mesh.FacetSize(i), mesh.Facet(i));
}

void ReadMeshResult(CArchive& ar, CExchangeMesh& mesh) {
  mesh.Clear();
  const int32_t n = ar.ReadCount(kResultVertexBytes);
  mesh.xyz.resize(3 * static_cast<size_t>(n));
  for (double& d : mesh.xyz) ar >> d;
  const int32_t f = ar.ReadCount(kResultMinFacetBytes);
  mesh.start.reserve(static_cast<size_t>(f) + 1);
  mesh.corners.reserve(3 * static_cast<size_t>(f));
  int32_t c[4];
  // Each facet is checked against the n vertices just read.
  for (int32_t i = 0; i < f; ++i) mesh.AddFacet(c, ReadResultFacet(ar, n, c));
}

// ---- whole files ---------------------------------------------------------

std::vector<CExchangePoint> ReadMeshExchangeFile(const std::string& path) {
  std::vector<CExchangePoint> points;
  ReadFile(path, [&](CArchive& ar) {
    // An object needs at least its vertex count.
    const int32_t objects = ar.ReadCount(4);
    // Points of every object land in one vector; object boundaries are not kept.
    for (int32_t o = 0; o < objects; ++o) {
      const int32_t n = ar.ReadCount(kExchangePointBytes);
      points.reserve(points.size() + static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        CExchangePoint p{};
        ar >> p.x >> p.y >> p.z >> p.hasDirection >> p.angle;
        points.push_back(p);
      }
    }
  });
  return points;
}

void WriteMeshExchangeFile(const std::string& path, const std::vector<std::vector<CExchangePoint>>& objects) {
  WriteFile(path, [&](CArchive& ar) {
    ar << static_cast<int32_t>(objects.size());
    for (const auto& points : objects) {
      ar << static_cast<int32_t>(points.size());
      for (const CExchangePoint& p : points) WriteExchangePoint(ar, p.x, p.y, p.z, p.hasDirection, p.angle);
    }
  });
}

std::vector<CExchangeMesh> ReadObjectExchangeFile(const std::string& path) {
  std::vector<CExchangeMesh> objects;
  ReadFile(path, [&](CArchive& ar) {
    // 136 bytes: the 16 doubles of the matrix and the two counts of an empty object.
    const int32_t count = ar.ReadCount(16 * 8 + 4 + 4);
    objects.resize(static_cast<size_t>(count));
    for (CExchangeMesh& m : objects) ReadObjectExchange(ar, m);
  });
  return objects;
}

void WriteObjectExchangeFile(const std::string& path, const std::vector<CExchangeMesh>& objects) {
  WriteFile(path, [&](CArchive& ar) {
    ar << static_cast<int32_t>(objects.size());
    for (const CExchangeMesh& m : objects) WriteObjectExchange(ar, m);
  });
}

CExchangeMesh ReadMeshResultFile(const std::string& path) {
  CExchangeMesh mesh;
  ReadFile(path, [&](CArchive& ar) { ReadMeshResult(ar, mesh); });
  return mesh;
}

std::string CreateOutputFileBeside(const std::string& input, const char* prefix) {
  const size_t slash = input.rfind('/');
  // Only an absolute path with a folder works. "/tmp/a/in.dat" gives the folder "/tmp/a",
  // "/in.dat" gives "/", and a relative "in.dat" gives an empty result.
  if (input.empty() || input[0] != '/' || slash == std::string::npos) return {};
  return CreateUniqueTempFile(slash == 0 ? "/" : input.substr(0, slash), prefix);
}
