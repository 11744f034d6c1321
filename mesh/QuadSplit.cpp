// Splitting quadrilaterals into triangles, with the ridge structure kept
// up to date when the caller has one.

#include <algorithm>
#include <vector>

#include "base/Pieces.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

BOOL CFacet::IsNonPlanar() const {
  if (count != 4) return FALSE;
  const TVECTOR c0 = v[0]->GetPosition(), c1 = v[1]->GetPosition();
  const TVECTOR c2 = v[2]->GetPosition(), c3 = v[3]->GetPosition();
  const TVECTOR a = (c1 - c0).Normalized().Cross((c2 - c1).Normalized()).Normalized();
  const TVECTOR b = (c3 - c2).Normalized().Cross((c0 - c3).Normalized()).Normalized();
  return a == b ? FALSE : TRUE;
}

namespace {

// The c1-c3 diagonal keeps a boundary corner (two boundary sides meeting at
// c0 or at c2) in one triangle with both its boundary sides; every other
// case splits along c0-c2.
bool PrefersDiagonal13(CFacet* f) {
  if (!f->HasAllRidges()) return false;
  f->AlignRidges();
  bool boundary[4];
  for (int i = 0; i < 4; ++i) {
    if (f->ridges[i] == nullptr) return false;
    boundary[i] = f->ridges[i]->GetFacetCount() == 1;
  }
  return (boundary[0] && boundary[3] && !boundary[1] && !boundary[2]) ||
         (boundary[1] && boundary[2] && !boundary[0] && !boundary[3]);
}

// The ridge between a and b: the existing one when a already has it, so
// that two facets meeting along the diagonal share one ridge.
CRidge* DiagonalRidge(CVertex* a, CVertex* b, CRidgePtrArray& ridgeArray) {
  if (CRidge* r = a->FindRidge(b)) return r;
  CRidge* r = CRidge::Create(a, b);
  try {
    ridgeArray.Add(r);
  } catch (...) {
    r->Detach();
    CRidge::Delete(r);
    throw;
  }
  return r;
}

}  // namespace

CFacet* CFacet::SplitQuad(BOOL nonPlanarOnly, CRidgePtrArray* ridgeArray) {
  if (count != 4) return nullptr;
  if (nonPlanarOnly && !IsNonPlanar()) return nullptr;

  const bool diag13 = PrefersDiagonal13(this);
  CVertex* const c[4] = {v[0], v[1], v[2], v[3]};
  // Corners of the new and of the old triangle, and the corner the old one
  // gives up.
  CVertex* const newCorners[3] = {diag13 ? c[1] : c[0], c[2], c[3]};
  CVertex* const oldCorners[3] = {c[0], c[1], diag13 ? c[3] : c[2]};
  CVertex* const dropped = diag13 ? c[2] : c[3];

  // Everything that can fail comes first, so that a failure leaves the quad
  // as it was.
  CFacet* nf = NewCopy(this);
  std::fill(nf->ridges, nf->ridges + 4, nullptr);
  CRidge* diagonal = nullptr;
  if (ridgeArray != nullptr) {
    try {
      diagonal = DiagonalRidge(newCorners[0], oldCorners[2], *ridgeArray);
    } catch (...) {
      Delete(nf);
      throw;
    }
  }

  if (ridgeArray != nullptr) {
    // The two sides that now belong to the new triangle move over with
    // their ridges.
    // (sides 2 and 3 for c0-c2, sides 1 and 2 for c1-c3).
    CVertex* const sides[2][2] = {{diag13 ? c[1] : c[2], diag13 ? c[2] : c[3]},
                                  {diag13 ? c[2] : c[3], diag13 ? c[3] : c[0]}};
    for (const auto& s : sides) {
      CRidge* r = TakeRidgeBetween(s[0], s[1]);
      if (r == nullptr) continue;
      r->RemoveFacet(this);
      r->AddFacet(nf);
      nf->AddRidge(r);
    }
  }

  nf->SetVertices(newCorners[0], newCorners[1], newCorners[2], nullptr);
  nf->colour = colour;
  SetVertices(oldCorners[0], oldCorners[1], oldCorners[2], nullptr);
  dropped->RemoveFacet(this);
  if (diagonal != nullptr) {
    diagonal->AddFacet(this);
    diagonal->AddFacet(nf);
    AddRidge(diagonal);
    nf->AddRidge(diagonal);
  }
  GetNormal(TRUE);
  return nf;
}

int CFacetPtrArray::SplitQuads(BOOL nonPlanarOnly, CRidgePtrArray* ridgeArray) {
  const int n = GetSize();
  int quads = 0;
  ForEachKeepingAlive(n, [&](int i) { quads += GetAt(i)->count == 4 ? 1 : 0; });
  if (quads == 0) return 0;
  // Room for every new triangle up front: appending them then cannot fail
  // and leave a split facet unowned.
  Reserve(n + quads);
  std::vector<CFacet*> made;
  made.reserve(static_cast<size_t>(quads));
  try {
    ForEachKeepingAlive(n, [&](int i) {
      if (CFacet* nf = GetAt(i)->SplitQuad(nonPlanarOnly, ridgeArray)) made.push_back(nf);
    });
  } catch (...) {
    for (CFacet* f : made) Add(f);
    throw;
  }
  ForEachKeepingAlive(made, [&](CFacet* f) { Add(f); });
  return static_cast<int>(made.size());
}
