// Seeds of the outside libraries' fuzz targets, written by the records'
// own writers: a triangle beside a quad as a mesh result, and as object
// exchange records: one piece, and a piece, a placed second piece and a
// line of two points.
// Usage: zv_fuzz_seeds_outside <folder>; one sub-folder per target.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/OutsideExchange.h"
#include "document/fuzz/OutsideFuzz.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

namespace fs = std::filesystem;

CExchangeMesh TriangleAndQuad() {
  CExchangeMesh m;
  m.AddVertex(0, 0, 0);
  m.AddVertex(1, 0, 0);
  m.AddVertex(0, 1, 0);
  m.AddVertex(2, 0, 0.5);
  m.AddVertex(2, 1, 0.5);
  m.AddVertex(1, 1, 0);
  const int32_t triangle[] = {0, 1, 2}, quad[] = {1, 3, 4, 5};
  m.AddFacet(triangle, 3);
  m.AddFacet(quad, 4);
  return m;
}

template <class F>
void Save(const fs::path& file, F write) {
  CMemFile memory;
  {
    CArchive ar(&memory, CArchive::store);
    write(ar);
    ar.Close();
  }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(memory.Data().data()), static_cast<std::streamsize>(memory.Data().size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  for (FuzzOutsideResult kind : kFuzzOutsideResults) fs::create_directories(root / FuzzOutsideResultName(kind));
  const CExchangeMesh mesh = TriangleAndQuad();
  Save(root / FuzzOutsideResultName(FuzzOutsideResult::MeshResult) / "mesh.bin",
       [&](CArchive& ar) { WriteMeshResult(ar, mesh); });

  CExchangeMesh placed = mesh;
  placed.matrix[12] = 10;
  placed.matrix[14] = -2.5;
  CExchangeMesh line;
  line.AddVertex(0, 0, 0);
  line.AddVertex(1, 2, 3);
  const fs::path records = root / FuzzOutsideResultName(FuzzOutsideResult::ObjectExchange);
  Save(records / "one.bin", [&](CArchive& ar) {
    ar << int32_t{1};
    WriteObjectExchange(ar, mesh);
  });
  Save(records / "three.bin", [&](CArchive& ar) {
    ar << int32_t{3};
    WriteObjectExchange(ar, mesh);
    WriteObjectExchange(ar, placed);
    WriteObjectExchange(ar, line);
  });
  return 0;
}
