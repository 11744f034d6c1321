// Exchange file -> scene file.
#include <new>

#include "xvlif/Pelorix.h"
#include "base/FileHelpers.h"
#include "platform/TempFiles.h"

namespace {

constexpr double kReduceAngle = 0.7853981633974483;  // pi / 4

// Reads the exchange file into polygon data. Once the file is open it is
// deleted when this returns, whether it could be read or not.
ltPolygonSet ReadExchangeFile(const std::string& path, bool doubles) {
  CTempFileGuard remove;
  std::unique_ptr<CArchive> ar = OpenArchiveFile(path, TRUE);
  // Arming only after OpenArchiveFile means a throw from the open leaves the file in place.
  remove.Reset(path);
  CXvlExchangeMesh mesh;
  ReadXvlMeshExchange(*ar, mesh, doubles);
  CloseArchiveFile(std::move(ar));

  ltPolygonSet data;
  data.vertices.reserve(mesh.coords.size() / 3);
  // Coordinates are taken three at a time, and a trailing one or two that do not make a whole
  // point are dropped; for example, 7 values give 2 points.
  for (size_t i = 0; i + 2 < mesh.coords.size(); i += 3)
    data.vertices.push_back({mesh.coords[i], mesh.coords[i + 1], mesh.coords[i + 2]});
  data.faceIndices = std::move(mesh.faceWords);
  return data;
}

ltBuildResult BuildBodies(ltScene& scene, const ltPolygonSet& data) {
  ltBuildResult built;
  if (scene.allowShellBuilder) built = ltBuildShellBodies(scene, data);
  // The mesh builder is the fallback whenever the shell builder is off or built no bodies.
  if (built.bodies.empty()) built = ltBuildMeshBody(scene, data);
  return built;
}

void ApplyMaterial(ltScene& scene, const ltBuildResult& built, const float* rgb) {
  const ltColor colour{rgb[0], rgb[1], rgb[2]};
  // Each call adds one material, and every built face that has a body gets its index.
  int32_t material = scene.AddMaterial(ltCreateMaterial("Material0", 0.2, 0.5, colour, colour, ltColor{}));
  for (const ltFaceRef& f : built.faces)
    if (f.body) f.body->SetFaceMaterial(f.face, material);
}

void Reduce(ltScene& scene, int32_t percent) {
  try {
    // The percentage is scaled to a fraction, so 50 becomes 0.5.
    ltReduceBodies(scene, scene.CollectBodies(), ltReduceModeKeepBorders, percent * 0.01, kReduceAngle);
  } catch (const ltError&) {
    // A failed reduction leaves the bodies as they were; the export goes on.
  }
}

}  // namespace

int MeshFileToXvl(const char* xvlPath, const char* exchangePath, const tagXVL_WRITE_OPTION* option, BOOL doubles) {
  if (!xvlPath || !exchangePath || !option) return 0;
  try {
    // AddMaterial and DeleteShapes throw unless the scene is open for editing, so the session must
    // outlive those calls.
    CSceneSession session;
    ltScene& scene = session.Scene();
    const ltPolygonSet data = ReadExchangeFile(exchangePath, doubles != FALSE);
    const ltBuildResult built = BuildBodies(scene, data);
    if (option->rgb) ApplyMaterial(scene, built, option->rgb);
    if (option->reduce) Reduce(scene, option->reducePercent);
    if (option->curved)
      for (ltBody* body : built.bodies) ltConvertToCurved(scene, *body);
    scene.Save(xvlPath, option->formatFlag == 0 ? 1 : 0);
    // Bodies are removed after saving, while the session still holds the scene open for editing.
    scene.DeleteShapes(ltShapeBody);
    return 1;
  } catch (const ltError&) {
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
