// Seeds of the scene reader's fuzz target, written by our own writer: a
// small mesh as a polygon scene and as a curved one, plain and compressed.
// Usage: zv_fuzz_seeds_scene <folder>; the files go to <folder>/scene/.

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/FileHelpers.h"
#include "xvlif/Pelorix.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = std::filesystem::path(argv[1]) / "scene";
  std::filesystem::create_directories(out);
  if (!theApp.InitInstance(nullptr)) return 1;
  // A triangle beside a quad, and a 2 x 2 grid of quads.
  CXvlExchangeMesh mesh;
  for (double v : {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0}) mesh.coords.push_back(v);
  mesh.AddVertex(5, 0, 0);
  mesh.AddVertex(6, 0, 0.5);
  mesh.AddVertex(6, 1, 0.25);
  mesh.AddVertex(5, 1, 0);
  mesh.AddFace({0, 1, 2});
  mesh.AddFace({3, 4, 5, 6});
  const int32_t base = mesh.VertexCount();
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) mesh.AddVertex(10 + i, j, 0.25 * i * j);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      mesh.AddFace({base + j * 3 + i, base + j * 3 + i + 1, base + (j + 1) * 3 + i + 1, base + (j + 1) * 3 + i});
  const float rgb[3] = {0.25f, 0.5f, 0.75f};
  int made = 0;
  for (int curved : {0, 1}) {
    for (int plain : {1, 0}) {
      const std::string exchange = (out / "exchange.tmp").string();
      {
        auto ar = CreateArchiveFile(exchange);
        WriteXvlMeshExchange(*ar, mesh, false);
        CloseArchiveFile(std::move(ar));
      }
      const tagXVL_WRITE_OPTION option{curved, plain, curved != 0 ? rgb : nullptr, FALSE, 100};
      const std::string name = std::string(curved != 0 ? "curved" : "polygons") + (plain != 0 ? ".xv3" : "_gz.xv3");
      made += MeshFileToXvl((out / name).string().c_str(), exchange.c_str(), &option, FALSE);
      std::filesystem::remove(exchange);
    }
  }
  theApp.ExitInstance();
  return made == 4 ? 0 : 1;
}
