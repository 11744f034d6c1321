// Seeds of the readers' fuzz targets, written by our own writers: a
// triangle beside a quad, and a placed 3 x 3 grid of quads, in every form
// each writer has; DXF also gets a drawing with the entities its writer
// never writes (SOLID, a block, polylines, an insert). Scanner data come in
// every variant (text with each line end, binary in both byte orders, the
// old rows with stitched sub-areas), projects with and without a mesh, and
// the XVL exchange reply with a triangle, a quad, a pentagon and a face too
// small to keep.
// Usage: zv_fuzz_seeds_readers <folder>; one sub-folder per reader.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Preference.h"
#include "base/XvlExchange.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Bin3DFile.h"
#include "fileio/Dxf.h"
#include "fileio/PointCloudFile.h"
#include "fileio/Stl.h"
#include "fileio/ZelvaneFile.h"
#include "fileio/fuzz/ReaderFuzz.h"
#include "fileio/testsupport/ScannerWriters.h"
#include "mesh/3DObject.h"
#include "mesh/testsupport/SampleMeshes.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

namespace fs = std::filesystem;

const tagPREFERENCE& Prefs() {
  static const tagPREFERENCE prefs = TestPreferences();
  return prefs;
}

C3DObject* TriangleAndQuad() {
  C3DObject* o = C3DObject::Create(Prefs());
  AddTriangleAndQuadMesh(*o);
  o->m_name.name = "tq";
  return o;
}

C3DObject* Grid() {
  C3DObject* o = C3DObject::Create(Prefs());
  AddBentGridMesh(*o, 3);
  o->m_matrix.SetTranslate({10, -20, 0.25f});
  o->m_name.name = "grid";
  return o;
}

void Save(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// What `writer` makes of `model`; empty when it made nothing.
std::vector<uint8_t> Write(CExport& writer, C3DObjManager& model, const tagEXPORT_OPTION& option) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  if (!writer.Export(ar, &model, option)) return {};
  ar.Close();
  return file.Data();
}

const char kDrawing[] =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
    "0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n5\n11\n1\n21\n0\n31\n5\n12\n1\n22\n1\n32\n5\n13\n1\n23\n1\n33\n5\n"
    "0\nENDBLK\n8\n0\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nSOLID\n8\n0\n10\n3\n20\n0\n30\n0\n11\n4\n21\n0\n31\n0\n12\n3\n22\n1\n32\n0\n13\n4\n23\n1\n33\n0\n"
    "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n0\nVERTEX\n8\n0\n10\n1\n20\n0\n0\nSEQEND\n"
    "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n0\nVERTEX\n10\n0\n20\n0\n30\n0\n70\n192\n0\nVERTEX\n70\n128\n71\n1\n72\n"
    "2\n73\n3\n0\nSEQEND\n"
    "0\nINSERT\n8\n0\n2\nB\n10\n10\n20\n0\n30\n0\n"
    "999\na comment\n"
    "0\n3DFACE\n8\n0\n10\n7\n20\n7\n30\n7\n11\n8.25\n21\n7\n31\n7\n12\n8\n22\n9\n32\n7.5\n13\n8\n23\n9\n33\n7.5\n"
    "0\nENDSEC\n0\nEOF\n";

void ScannerSeeds(const fs::path& data, const fs::path& projects) {
  using namespace scanfix;
  const ScanFile two = TwoScans();
  ScanFile planes;  // plane scans of a file without names: merged
  planes.version = 300;
  for (int k = 0; k < 2; ++k) planes.scans.push_back(GridScan(Cartesian(), k * 200, 0, 3, 3, 100, 50));
  const std::vector<uint8_t> text = Bytes(TextScanFile(two, "\r\n"));
  const std::vector<uint8_t> binary = BinaryScanFile(two, false);
  Save(data / "text_crlf.qmx", text);
  Save(data / "text_lf.qmx", Bytes(TextScanFile(two, "\n")));
  Save(data / "text_cr.qmx", Bytes(TextScanFile(two, "\r")));
  Save(data / "planes.qmx", Bytes(TextScanFile(planes, "\n")));
  Save(data / "binary_le.qmx", binary);
  Save(data / "binary_be.qmx", BinaryScanFile(two, true));
  // Old rows: two overlapping sub-areas stitched into one.
  const std::vector<uint8_t> old = Bytes(OldScanFile({OldGrid(0, 0, 4, 3, 400, 200), OldGrid(800, 0, 4, 3, 400, 200)}, "\n"));
  Save(data / "old.qmx", old);

  const std::vector<MeshObject> mesh = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}}, {{0, 1, 2}, {1, 3, 2}}}};
  Save(projects / "text.qmj", ProjectFile(Bytes(TextScanFile(planes, "\r\n")), {}));
  Save(projects / "text_mesh.qmj", ProjectFile(text, mesh));
  Save(projects / "binary_mesh.qmj", ProjectFile(binary, mesh));
  Save(projects / "old.qmj", ProjectFile(old, {}));
}

void XvlExchangeSeeds(const fs::path& folder) {
  CXvlExchangeMesh mesh;
  for (int k = 0; k < 8; ++k) mesh.AddVertex(k % 4, k / 4, 0.25 * k);
  mesh.AddFace({0, 1, 5});
  mesh.AddFace({1, 2, 6, 5});
  mesh.AddFace({2, 3, 7, 6, 5});
  mesh.AddFace({3, 7});
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    WriteXvlTessellationExchange(ar, mesh, false);
    ar.Close();
  }
  Save(folder / "faces.bin", file.Data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  auto folder = [&](FuzzReader r) {
    fs::path p = root / FuzzReaderName(r);
    fs::create_directories(p);
    return p;
  };
  C3DObjManager small, both;
  small.AddObj(TriangleAndQuad());
  both.AddObj(TriangleAndQuad());
  both.AddObj(Grid());
  const struct {
    const char* name;
    C3DObjManager* model;
  } models[] = {{"small", &small}, {"both", &both}};

  for (const auto& m : models) {
    tagEXPORT_OPTION option;
    option.title = m.name;
    option.appName = "Zelvane";
    const std::string name = m.name;
    {
      CExportSTL w;
      option.stlType = CExportSTL::STL_TEXT;
      Save(folder(FuzzReader::Stl) / (name + "_text.stl"), Write(w, *m.model, option));
      option.stlType = CExportSTL::STL_BINARY;
      Save(folder(FuzzReader::Stl) / (name + "_binary.stl"), Write(w, *m.model, option));
    }
    {
      CExportDXF w;
      Save(folder(FuzzReader::Dxf) / (name + ".dxf"), Write(w, *m.model, option));
    }
    {
      CExportZelvane w;
      option.backColor[0] = 0x00FF0000;
      option.backColor[1] = 0x000000FF;
      Save(folder(FuzzReader::Native) / (name + ".zvx"), Write(w, *m.model, option));
    }
    {
      CExportBin3D w;
      tagEXPORT_OPTION bin = option;
      bin.scale = 1000;
      Save(folder(FuzzReader::Bin3D) / (name + ".y3d"), Write(w, *m.model, bin));
    }
    for (int separator : {0, 1, 2}) {
      CExportPG w;
      option.separator = separator;
      Save(folder(FuzzReader::PointCloud) / (name + std::to_string(separator) + ".txt"), Write(w, *m.model, option));
    }
  }
  Save(folder(FuzzReader::Dxf) / "drawing.dxf", std::vector<uint8_t>(kDrawing, kDrawing + sizeof kDrawing - 1));
  ScannerSeeds(folder(FuzzReader::ScanData), folder(FuzzReader::ScanProject));
  XvlExchangeSeeds(folder(FuzzReader::XvlExchange));
  return 0;
}
