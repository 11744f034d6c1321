// Seeds of the undo records' fuzz target, written as the undo manager
// writes a cell's file: the header, then whole object records.
// Usage: zv_fuzz_seeds_undo <folder>; the files go to <folder>/undo/.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Preference.h"
#include "base/testsupport/TestPreferences.h"
#include "document/UndoFiles.h"
#include "mesh/3DObject.h"
#include "mesh/testsupport/SampleMeshes.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

// A triangle and a quad sharing a vertex; with `grid`, a 2 x 2 grid of
// quads with a cached normal and box on its facets and a selected vertex.
C3DObject* Model(bool grid) {
  static const tagPREFERENCE prefs = TestPreferences();
  C3DObject* o = C3DObject::Create(prefs);
  if (!grid) {
    AddTriangleAndQuadMesh(*o);
    o->m_name.name = "tq";
    return o;
  }
  AddBentGridMesh(*o, 2);
  for (CFacet* f : *o->m_pFacets) {
    f->GetNormal(TRUE);
    f->UpdateBox();
  }
  (*o->m_pVertices)[4]->SetSelected(TRUE);
  o->m_matrix.SetTranslate({1, 2, 3});
  o->m_name.name = "grid";
  o->m_name.group = "g";
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = std::filesystem::path(argv[1]) / "undo";
  std::filesystem::create_directories(out);
  for (int seed = 0; seed < 2; ++seed) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      WriteUndoHeader(ar);
      for (bool grid : {false, true}) {
        if (seed == 0 && grid) continue;
        C3DObject* o = Model(grid);
        o->Serialize(ar);
        C3DObject::Delete(o);
      }
      ar.Close();
    }
    std::ofstream(out / ("objects" + std::to_string(seed + 1) + ".undo"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Data().data()), static_cast<std::streamsize>(file.Data().size()));
  }
  return 0;
}
