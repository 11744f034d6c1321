// Scene file -> exchange file.
#include <new>

#include "xvlif/Pelorix.h"
#include "base/FileHelpers.h"

namespace {

ltMatrix Placement(const ltNode& node) {
  ltMatrix placement = ltMatrix::Identity();
  // Multiplies from the chain's last matrix to its first, so for chain [A, B] the placement is B *
  // A and A acts on points first.
  for (auto it = node.chain.rbegin(); it != node.chain.rend(); ++it) placement = placement * *it;
  return placement;
}

// Moves a body into a placement and back out again when the scope ends.
class CPlacedBody {
 public:
  // The inverse is taken before the move, so a placement that cannot be inverted throws and leaves
  // the body untouched.
  CPlacedBody(ltBody& body, const ltMatrix& placement) : m_body(body), m_back(placement.Inverse()) {
    m_body.MoveBy(placement);
  }
  ~CPlacedBody() { m_body.MoveBy(m_back); }
  CPlacedBody(const CPlacedBody&) = delete;
  CPlacedBody& operator=(const CPlacedBody&) = delete;

 private:
  ltBody& m_body;
  ltMatrix m_back;
};

void PrepareSurfaces(ltBody& body) {
  const double size = body.EstimateSize();
  if (body.NeedsAdjustment(size)) body.Adjust(size);
  if (body.PreparationMode() == 1) body.ConvertForTessellation();
}

// Tessellates one shape of a node into `result`.
void TessellateShape(ltPolygonSet& result, const tagXVL_READ_OPTION& option, ltShape& item, const ltNode& node) {
  const ltMatrix placement = Placement(node);
  if (item.type != ltShapeBody || !item.body) return;
  ltBody& body = *item.body;
  CPlacedBody placed(body, placement);
  // The flags are read before PrepareSurfaces so the tessellator learns whether the body came with
  // a form. Only bodies without flags get their surfaces prepared.
  const bool hadFormFlags = body.FormFlags() != 0;
  if (!hadFormFlags) PrepareSurfaces(body);
  ltPolygonSet shapeSet;
  for (int32_t face = 0; face < body.FaceCount(); ++face) {
    if (body.FaceHasSurface(face))
      ltTessellateFace(body, face, option.tessellate, option.divide, option.tolerance, hadFormFlags, shapeSet);
  }
  // Each shape's set is welded, and the caller welds the joined result again, merging points
  // within ltDefaultWeldTolerance across shapes.
  shapeSet.Weld(ltDefaultWeldTolerance);
  result.Join(shapeSet);
}

void WriteExchangeFile(const std::string& path, ltPolygonSet& result, bool doubles) {
  CXvlExchangeMesh mesh;
  mesh.coords.reserve(result.vertices.size() * 3);
  for (const ltVec3& v : result.vertices) mesh.AddVertex(v.x, v.y, v.z);
  // The face indices are moved out, leaving result without them after the write.
  mesh.faceWords = std::move(result.faceIndices);
  std::unique_ptr<CArchive> ar = CreateArchiveFile(path);
  WriteXvlTessellationExchange(*ar, mesh, doubles);
  CloseArchiveFile(std::move(ar));
}

}  // namespace

int XvlToMeshFile(const char* xvlPath, const char* exchangePath, const tagXVL_READ_OPTION* option, BOOL doubles) {
  if (!xvlPath || !exchangePath || !option) return 0;
  try {
    // The session keeps the loaded scene current and open for editing until this function returns,
    // on every path.
    CSceneSession session(ltLoadScene(xvlPath, ltLoadModeScene));
    ltPolygonSet result;
    for (const auto& node : session.Scene().Nodes())
      for (ltShape& item : node->items) TessellateShape(result, *option, item, *node);
    result.Weld(ltDefaultWeldTolerance);
    try {
      WriteExchangeFile(exchangePath, result, doubles != FALSE);
    } catch (const CException& e) {
      e.ReportError();
      return 0;
    }
    return 1;
  } catch (const ltError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
