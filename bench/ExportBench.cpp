// The export-only writers beside our binary STL writer, each writing a file
// through the same archive. The text formats (OBJ, VRML, 3DMF) write a
// sphere of 999,000 triangles (MB/s). LightWave and 3D Studio take at most
// 65,535 triangles, so they write the largest sphere they accept (65,024
// triangles), with binary STL on that same sphere beside them; compare the
// writers by their "triangles" rate (triangles per second). assimp's OBJ
// and 3D Studio exporters write the same spheres beside ours (benchmark
// only).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSphere.h"
#include "base/testsupport/TestPreferences.h"
#include "document/ObjManager.h"
#include "fileio/Lwo.h"
#include "fileio/Obj.h"
#include "fileio/Stl.h"
#include "fileio/ThreeDStudio.h"
#include "fileio/Vrml3dmf.h"
#include "platform/Archive.h"
#include "platform/File.h"

namespace {

struct Model {
  C3DObjManager manager;
  int triangles = 0;
  Model(int rings, int segments) {
    manager.AddObj(MakeBenchSphere(BenchPreferences(), rings, segments));
    triangles = manager.GetObjAt(0)->m_pFacets->GetSize();
  }
};

// 999,000 triangles; 65,024 triangles on 32,514 vertices.
Model& Large() {
  static Model* m = new Model(500, 1000);
  return *m;
}
Model& Small() {
  static Model* m = new Model(128, 256);
  return *m;
}

struct BenchFile {
  std::string path = "/tmp/zv_export_bench_" + std::to_string(getpid());
  ~BenchFile() { std::remove(path.c_str()); }
};
BenchFile g_file;

template <class W>
int64_t WriteFile(Model& model) {
  CFile file(g_file.path, CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&file, CArchive::store);
  static const float kOrigin[3] = {0, 0, 0};
  W writer;
  tagEXPORT_OPTION option;
  option.origin = kOrigin;
  option.title = "sphere";
  option.appName = "Zelvane";
  option.stlType = CExportSTL::STL_BINARY;
  if (!writer.Export(ar, &model.manager, option)) return -1;
  ar.Close();
  return static_cast<int64_t>(file.GetLength());
}

// range(0): 1 for the million-triangle sphere, 0 for the 65,024-triangle one.
template <class W>
void BM_Write(benchmark::State& state) {
  Model& model = state.range(0) != 0 ? Large() : Small();
  int64_t bytes = 0;
  for (auto _ : state) bytes = WriteFile<W>(model);
  if (bytes <= 0) state.SkipWithError("the export failed");
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["triangles"] = benchmark::Counter(model.triangles, benchmark::Counter::kIsIterationInvariantRate);
}

// The sphere as an assimp scene: one mesh of triangles, one material.
std::unique_ptr<aiScene> AssimpScene(Model& model) {
  const C3DObject* obj = model.manager.GetObjAt(0);
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("sphere");
  scene->mRootNode->mNumMeshes = 1;
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  auto* mesh = new aiMesh;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  const CVertexPtrArray& v = *obj->m_pVertices;
  mesh->mNumVertices = static_cast<unsigned>(v.GetSize());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  for (int i = 0; i < v.GetSize(); ++i) {
    mesh->mVertices[i] = aiVector3D(v[i]->x, v[i]->y, v[i]->z);
    v[i]->index = i;  // the bench's own model: numbered by position
  }
  const CFacetPtrArray& f = *obj->m_pFacets;
  mesh->mNumFaces = static_cast<unsigned>(f.GetSize());
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (int i = 0; i < f.GetSize(); ++i) {
    aiFace& face = mesh->mFaces[i];
    face.mNumIndices = 3;
    face.mIndices = new unsigned[3];
    for (int k = 0; k < 3; ++k) face.mIndices[k] = static_cast<unsigned>(f[i]->GetVertex(k)->index);
  }
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  return scene;
}

// range(0) as above; range(1): 0 OBJ, 1 3D Studio.
void BM_AssimpExport(benchmark::State& state) {
  Model& model = state.range(0) != 0 ? Large() : Small();
  const std::unique_ptr<aiScene> scene = AssimpScene(model);
  const char* format = state.range(1) == 0 ? "obj" : "3ds";
  const std::string path = g_file.path + "." + format;
  int64_t bytes = 0;
  for (auto _ : state) {
    Assimp::Exporter exporter;
    if (exporter.Export(scene.get(), format, path) != aiReturn_SUCCESS) {
      state.SkipWithError("assimp failed");
      break;
    }
  }
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  std::remove(path.c_str());
  std::remove((g_file.path + ".mtl").c_str());
  state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
  state.counters["triangles"] = benchmark::Counter(model.triangles, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_TEMPLATE(BM_Write, CExportSTL)->ArgName("million")->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExportOBJ)->ArgName("million")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExportVRML)->ArgName("million")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExport3DMF)->ArgName("million")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExportSTL)->ArgName("million")->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExportLWO)->ArgName("million")->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, CExport3DS)->ArgName("million")->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExport)->ArgNames({"million", "format"})->Args({1, 0})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExport)->ArgNames({"million", "format"})->Args({0, 1})->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
