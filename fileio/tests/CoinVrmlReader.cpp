// Reads a VRML 1.0 file with Coin and prints what Coin made of it, for the
// tests of our VRML writer:
//   points N        points of every Coordinate3 node
//   polygons N      polygons of every IndexedFaceSet (-1 ends one)
//   triangles N     triangles Coin generates when it traverses the scene
//   colour R G B N  triangles per diffuse colour (bytes), in first-seen order
//   min X Y Z / max X Y Z   bounds of the triangles' corners
// Exits 1 when Coin reports a read error or cannot read the file.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

int g_readErrors = 0;

void OnReadError(const SoError* error, void*) {
  ++g_readErrors;
  std::fprintf(stderr, "%s\n", error->getDebugString().getString());
}

struct Collected {
  long triangles = 0;
  float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
  float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  std::vector<std::tuple<int, int, int, long>> colours;
};

void OnTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  auto* out = static_cast<Collected*>(data);
  ++out->triangles;
  for (const SoPrimitiveVertex* v : {a, b, c}) {
    const SbVec3f& p = v->getPoint();
    for (int k = 0; k < 3; ++k) {
      out->lo[k] = std::min(out->lo[k], p[k]);
      out->hi[k] = std::max(out->hi[k], p[k]);
    }
  }
  SbColor ambient, diffuse, specular, emission;
  float shininess = 0, transparency = 0;
  action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, a->getMaterialIndex());
  const int r = static_cast<int>(std::lround(diffuse[0] * 255));
  const int g = static_cast<int>(std::lround(diffuse[1] * 255));
  const int bl = static_cast<int>(std::lround(diffuse[2] * 255));
  for (auto& [cr, cg, cb, n] : out->colours) {
    if (cr == r && cg == g && cb == bl) {
      ++n;
      return;
    }
  }
  out->colours.emplace_back(r, g, bl, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s file.wrl\n", argv[0]);
    return 2;
  }
  SoDB::init();
  SoReadError::setHandlerCallback(OnReadError, nullptr);
  SoInput in;
  if (!in.openFile(argv[1])) return 1;
  if (!in.isValidFile()) {
    std::fprintf(stderr, "not a valid Inventor/VRML file\n");
    return 1;
  }
  SoSeparator* root = SoDB::readAll(&in);
  if (root == nullptr || g_readErrors > 0) return 1;
  root->ref();

  long points = 0, polygons = 0;
  SoSearchAction search;
  search.setInterest(SoSearchAction::ALL);
  search.setType(SoCoordinate3::getClassTypeId());
  search.apply(root);
  for (int i = 0; i < search.getPaths().getLength(); ++i)
    points += static_cast<SoCoordinate3*>(search.getPaths()[i]->getTail())->point.getNum();
  search.reset();
  search.setInterest(SoSearchAction::ALL);
  search.setType(SoIndexedFaceSet::getClassTypeId());
  search.apply(root);
  for (int i = 0; i < search.getPaths().getLength(); ++i) {
    const SoMFInt32& index = static_cast<SoIndexedFaceSet*>(search.getPaths()[i]->getTail())->coordIndex;
    for (int k = 0; k < index.getNum(); ++k) polygons += index[k] == -1 ? 1 : 0;
  }

  Collected collected;
  SoCallbackAction callback;
  callback.addTriangleCallback(SoIndexedFaceSet::getClassTypeId(), OnTriangle, &collected);
  callback.apply(root);

  std::printf("points %ld\npolygons %ld\ntriangles %ld\n", points, polygons, collected.triangles);
  for (const auto& [r, g, b, n] : collected.colours) std::printf("colour %d %d %d %ld\n", r, g, b, n);
  std::printf("min %.6f %.6f %.6f\nmax %.6f %.6f %.6f\n", collected.lo[0], collected.lo[1], collected.lo[2],
              collected.hi[0], collected.hi[1], collected.hi[2]);
  root->unref();
  return 0;
}
