/*
 * Shared helpers for the tests: a temporary folder made with mkdtemp and removed on destruction,
 * raw byte file I/O, archive round-trips for exchange meshes, generators for small meshes, an
 * order-insensitive face comparison, and scene validation against the RelaxNG schema. Validation
 * always runs in process with libxml2 and, when ZV_XV3_XMLLINT names a program, also through that
 * external xmllint with the same schema. Schema paths come from ZV_SOURCE_DIR, falling back to a
 * compile-time value.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/FileHelpers.h"
#include "platform/Process.h"

CScratchFolder::CScratchFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
  // nul-terminated buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvxvlXXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_dir = buf.data();
}

CScratchFolder::~CScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_dir, ec);
}

std::vector<std::string> CScratchFolder::Files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
  // Sorted because directory_iterator order is unspecified, which lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SourceDir() {
  const char* s = std::getenv("ZV_SOURCE_DIR");
  return s ? s : ZV_SOURCE_DIR_FALLBACK;
}

std::string SchemaPath() { return SourceDir() + "/xvlif/kernel/xv3.rng"; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteMeshExchangeFile(const std::string& path, const CXvlExchangeMesh& mesh, bool doubles) {
  auto ar = CreateArchiveFile(path);
  WriteXvlMeshExchange(*ar, mesh, doubles);
  CloseArchiveFile(std::move(ar));
}

CXvlExchangeMesh ReadTessellationExchangeFile(const std::string& path, bool doubles) {
  auto ar = OpenArchiveFile(path, TRUE);
  CXvlExchangeMesh mesh;
  ReadXvlTessellationExchange(*ar, mesh, doubles);
  // Leftover bytes fail the test but do not stop it, so the archive is still closed and the mesh
  // returned.
  EXPECT_TRUE(ar->AtEnd()) << "bytes left after the faces";
  CloseArchiveFile(std::move(ar));
  return mesh;
}

namespace {

// Turns face words into a sorted list of faces given as positions, each rotated to start at its
// smallest position. Faces then compare equal whatever their order or starting corner, while
// winding still counts; for example, (1,0,0)(0,1,0)(0,0,0) becomes (0,0,0)(1,0,0)(0,1,0).
// Out-of-range indices throw from at(), and words after the last -1 are ignored.
std::vector<FacePositions> Multiset(const std::vector<std::array<double, 3>>& points,
                                    const std::vector<int32_t>& words) {
  std::vector<FacePositions> faces;
  FacePositions face;
  for (int32_t w : words) {
    if (w != -1) {
      face.push_back(points.at(static_cast<size_t>(w)));
      continue;
    }
    auto first = std::min_element(face.begin(), face.end());
    std::rotate(face.begin(), first, face.end());
    faces.push_back(face);
    face.clear();
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}

}  // namespace

std::vector<FacePositions> FaceMultiset(const CXvlExchangeMesh& mesh) {
  std::vector<std::array<double, 3>> points;
  // Trailing coordinates that do not make a full triple are ignored.
  for (size_t i = 0; i + 2 < mesh.coords.size(); i += 3)
    points.push_back({mesh.coords[i], mesh.coords[i + 1], mesh.coords[i + 2]});
  return Multiset(points, mesh.faceWords);
}

std::vector<FacePositions> FaceMultiset(const ltPolygonSet& set) {
  std::vector<std::array<double, 3>> points;
  for (const ltVec3& v : set.vertices) points.push_back({v.x, v.y, v.z});
  return Multiset(points, set.faceIndices);
}

CXvlExchangeMesh TriangleAndQuad() {
  CXvlExchangeMesh m;
  m.AddVertex(0, 0, 0);
  m.AddVertex(1, 0, 0);
  m.AddVertex(0, 1, 0);
  m.AddVertex(5, 0, 0);
  m.AddVertex(6, 0, 0.5);
  m.AddVertex(6, 1, 0.25);
  m.AddVertex(5, 1, 0);
  m.AddFace({0, 1, 2});
  m.AddFace({3, 4, 5, 6});
  return m;
}

CXvlExchangeMesh QuadGrid(int n) {
  CXvlExchangeMesh m;
  // Vertices are row-major, (n+1)^2 in all, with at(i,j) = j*(n+1)+i; n=2 gives 9 vertices and 4
  // quads, the first being 0 1 4 3.
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.AddVertex(i, j, 0);
  auto at = [n](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m.AddFace({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return m;
}

CXvlExchangeMesh CubeCage() {
  CXvlExchangeMesh m;
  // The vertex index is x + 2y + 4z as bits, so index 0 is (-1,-1,-1) and index 7 is (1,1,1).
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) m.AddVertex(x ? 1 : -1, y ? 1 : -1, z ? 1 : -1);
  // Outward-facing quads (counter-clockwise seen from outside).
  m.AddFace({0, 2, 3, 1});
  m.AddFace({4, 5, 7, 6});
  m.AddFace({0, 1, 5, 4});
  m.AddFace({2, 6, 7, 3});
  m.AddFace({0, 4, 6, 2});
  m.AddFace({1, 3, 7, 5});
  return m;
}

// Builds a sphere from a north pole, rings-1 latitude rings of segments vertices each, and a south
// pole, joined by triangle fans at the poles and two triangles per cell between rings. With rings
// 2 and segments 4 there are 6 vertices, the south pole at index 5, and 8 triangles.
CXvlExchangeMesh SphereMesh(int rings, int segments, double r) {
  CXvlExchangeMesh m;
  const double pi = 3.141592653589793;
  m.AddVertex(0, 0, r);
  for (int i = 1; i < rings; ++i) {
    double t = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      double p = 2 * pi * j / segments;
      m.AddVertex(r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t));
    }
  }
  m.AddVertex(0, 0, -r);
  const int south = 1 + (rings - 1) * segments;
  // j % segments wraps the last segment back to the first, closing each ring.
  auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) m.AddFace({0, at(1, j), at(1, j + 1)});
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      m.AddFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.AddFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  for (int j = 0; j < segments; ++j) m.AddFace({south, at(rings - 1, j + 1), at(rings - 1, j)});
  return m;
}

ltPolygonSet ToPolygonSet(const CXvlExchangeMesh& mesh) {
  ltPolygonSet s;
  for (size_t i = 0; i + 2 < mesh.coords.size(); i += 3)
    s.vertices.push_back({mesh.coords[i], mesh.coords[i + 1], mesh.coords[i + 2]});
  s.faceIndices = mesh.faceWords;
  return s;
}

namespace {

// Swallows validation errors, so a plain yes/no check prints nothing.
void IgnoreStructured(void*, xmlErrorPtr) {}

}  // namespace

bool SceneMatchesSchema(const std::string& path, std::string* why) {
  // The schema is parsed again on each call; a missing or unparsable schema returns false, just
  // like an invalid file.
  xmlRelaxNGParserCtxtPtr pc = xmlRelaxNGNewParserCtxt(SchemaPath().c_str());
  xmlRelaxNGPtr schema = pc ? xmlRelaxNGParse(pc) : nullptr;
  if (pc) xmlRelaxNGFreeParserCtxt(pc);
  if (!schema) {
    if (why) *why = "the schema does not parse";
    return false;
  }
  bool ok = false;
  // NONET keeps the parser from fetching anything over the network, and NOERROR and NOWARNING
  // silence parse messages.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    if (why) *why = "not XML";
  } else {
    xmlRelaxNGValidCtxtPtr vc = xmlRelaxNGNewValidCtxt(schema);
    if (!why) xmlRelaxNGSetValidStructuredErrors(vc, IgnoreStructured, nullptr);
    // Validation returns zero only for a valid document.
    ok = xmlRelaxNGValidateDoc(vc, doc) == 0;
    if (!ok && why) *why = "does not match the schema";
    xmlRelaxNGFreeValidCtxt(vc);
    xmlFreeDoc(doc);
  }
  xmlRelaxNGFree(schema);
  return ok;
}

namespace {

void ValidateInProcess(const std::string& path) {
  std::string why;
  EXPECT_TRUE(SceneMatchesSchema(path, &why)) << path << ": " << why;
}

void ValidateWithXmllint(const std::string& xmllint, const std::string& path) {
  std::string error;
  // The result is judged only by xmllint's exit status.
  pid_t pid = StartProcess(xmllint, {"--noout", "--relaxng", SchemaPath(), path}, &error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(WaitProcess(pid), 0) << "xmllint refuses " << path;
}

}  // namespace

void ExpectValidScene(const std::string& path) {
  ValidateInProcess(path);
  // The external check runs only when the variable is set and not empty.
  if (const char* xmllint = std::getenv("ZV_XV3_XMLLINT"); xmllint && *xmllint) ValidateWithXmllint(xmllint, path);
}
