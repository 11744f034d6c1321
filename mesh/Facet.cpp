/*
 * CFacet is a mesh face of three or four corner vertices that lists itself in each corner's facet
 * list and holds up to four ridge slots. A box, a normal and a face point are cached and dropped
 * whenever the corners change. Facets come from a pool: Define checks the corners before
 * SetVertices links them, and CFacetPtrArray::AddFacet adds ridge linking and undoes everything on
 * an exception. Records store corner indices into the vertex array plus the optional caches, and
 * loading checks every count, flag and index. DeleteMarkedFacetsAndOrphans removes marked facets,
 * then ridges left with no facet, then vertices orphaned by the removal or selected.
 */
#include "mesh/Facet.h"

#include <utility>

#include "mesh/Ridge.h"
#include "mesh/Vertex.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

// --- The exception ---------------------------------------------------------

std::string CFacetCreationException::GetErrorMessage() const {
  // m_cause indexes this table; a cause outside 0 to 3 gives the bare message with no suffix.
  static const char* const kCauses[] = {"(noErr)", "(noArea)", "(overhang)", "(sameWithExceptFacet)"};
  std::string text = LoadString(IDS_FACET_CREATION_FAILED);
  if (m_cause >= 0 && m_cause < 4) text += kCauses[m_cause];
  return text;
}

int CFacetCreationException::ReportError(UINT style, UINT messageId) const {
  // A nonzero messageId shows that resource instead of the built text.
  if (messageId != 0) return AfxMessageBox(messageId, style);
  return AfxMessageBox(GetErrorMessage(), style);
}

void CFacetCreationException::Throw(int cause) { throw CFacetCreationException(cause); }

// --- Creation --------------------------------------------------------------

CFacet::~CFacet() {
  // The face point vertex goes with the caches; Unlink then takes the facet out of its corners'
  // and ridges' lists.
  DropCaches();
  Unlink();
}

CFacet* CFacet::New() { return Pool().New(); }

// Only fields are copied: the copy is not added to any corner's or ridge's list, and no cached
// box, normal or face point comes with it.
CFacet* CFacet::NewCopy(const CFacet* src) {
  CFacet* f = New();
  f->count = src->count;
  std::copy(src->v, src->v + 4, f->v);
  std::copy(src->ridges, src->ridges + 4, f->ridges);
  f->colour = src->colour;
  f->flags = src->flags;
  return f;
}

void CFacet::Delete(CFacet* f) { Pool().Delete(f); }

// --- Corners ---------------------------------------------------------------

namespace {

// The first repeated corner of a quad (pairs i < j in order) goes; only one.
void DropFirstRepeat(CVertex** v, int& count) {
  // Example: a,b,a,c matches at pair (0,2) and becomes a,b,c. Only one repeat goes, so a,a,b,b
  // becomes a,b,b with count 3.
  if (count != 4) return;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (v[i] != v[j]) continue;
      for (int k = j; k < 3; ++k) v[k] = v[k + 1];
      v[3] = nullptr;
      count = 3;
      return;
    }
  }
}

}  // namespace

void CFacet::SetVertices(CVertex* a, CVertex* b, CVertex* c, CVertex* d) {
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = d;
  count = 4;
  while (count > 0 && v[count - 1] == nullptr) --count;
  // Trailing nulls have already shortened count, so a null d makes a triangle before repeats are
  // looked for.
  DropFirstRepeat(v, count);
  // Corners held before the call are not told to drop the facet.
  for (int i = 0; i < count; ++i) v[i]->AddFacet(this);
  DropCaches();
}

void CFacet::SetVertex(int i, CVertex* vertex) {
  v[i] = vertex;
  // The count follows v[3] alone: setting slot 3 to null makes a triangle. The vertex that was at
  // i keeps listing the facet.
  count = v[3] != nullptr ? 4 : 3;
  DropFirstRepeat(v, count);
  if (vertex != nullptr) vertex->AddFacet(this);
  DropCaches();
}

void CFacet::ReplaceVertex(CVertex* oldVertex, CVertex* newVertex) {
  // Every occurrence is replaced, but each vertex's list is updated only once.
  if (!HasVertex(oldVertex)) return;
  for (int i = 0; i < count; ++i) {
    if (v[i] == oldVertex) v[i] = newVertex;
  }
  oldVertex->RemoveFacet(this);
  newVertex->AddFacet(this);
  DropCaches();
}

BOOL CFacet::HasVertex(const CVertex* vertex) const {
  for (int i = 0; i < count; ++i) {
    if (v[i] == vertex) return TRUE;
  }
  return FALSE;
}

BOOL CFacet::HasSameVertexSet(const CVertex* a, const CVertex* b, const CVertex* c, const CVertex* d) const {
  // A triangle matches only a null d and a quad only a non-null d. Order is ignored: a,b,c matches
  // (c,a,b,null).
  if ((count == 3) != (d == nullptr)) return FALSE;
  if (count != 3 && count != 4) return FALSE;
  for (int i = 0; i < count; ++i) {
    if (v[i] != a && v[i] != b && v[i] != c && (d == nullptr || v[i] != d)) return FALSE;
  }
  return TRUE;
}

void CFacet::Reverse() {
  // Reversing flips the normal's direction; ridge slots keep their order, and AlignRidges can
  // match them to the new corner order.
  std::reverse(v, v + count);
  DropCaches();
}

void CFacet::Unlink() {
  for (int i = 0; i < count; ++i) {
    if (v[i] != nullptr) v[i]->RemoveFacet(this);
  }
  // Every slot, not just the first count: a facet that lost a corner must
  // not stay listed at a ridge.
  for (CRidge*& r : ridges) {
    if (r != nullptr) r->RemoveFacet(this);
    r = nullptr;
  }
}

// --- Ridge slots -------------------------------------------------------------

void CFacet::AddRidge(CRidge* r) {
  // Duplicates are ignored, and when all four slots are full r is not stored.
  for (CRidge*& slot : ridges) {
    if (slot == r) return;
    if (slot == nullptr) {
      slot = r;
      return;
    }
  }
}

void CFacet::RemoveRidge(CRidge* r) {
  // A null r clears every slot without telling the ridges. Otherwise the later slots shift down,
  // so filled slots stay at the front for AddRidge's search.
  if (r == nullptr) {
    std::fill(ridges, ridges + 4, nullptr);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (ridges[i] != r) continue;
    for (int k = i; k < 3; ++k) ridges[k] = ridges[k + 1];
    ridges[3] = nullptr;
    return;
  }
}

void CFacet::ReplaceRidge(CRidge* oldRidge, CRidge* newRidge) {
  for (CRidge*& slot : ridges) {
    if (slot == oldRidge) {
      slot = newRidge;
      return;
    }
  }
}

// The ridge leaves the slots only; it still lists this facet.
CRidge* CFacet::TakeRidgeBetween(const CVertex* a, const CVertex* b) {
  for (CRidge* r : ridges) {
    if (r != nullptr && r->HasEnds(a, b)) {
      RemoveRidge(r);
      return r;
    }
  }
  return nullptr;
}

BOOL CFacet::HasAllRidges() const {
  // Only the first count slots are checked, which after AlignRidges means one ridge per side.
  if (count == 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    if (ridges[i] == nullptr) return FALSE;
  }
  return TRUE;
}

// Example: for triangle a,b,c, slot 0 gets ridge a-b with start a, slot 1 b-c, slot 2 c-a. A ridge
// joining no two consecutive corners drops out of the slots without being told.
void CFacet::AlignRidges() {
  CRidge* aligned[4] = {};
  for (int i = 0; i < count; ++i) {
    CVertex* a = v[i];
    CVertex* b = v[(i + 1) % count];
    for (CRidge* r : ridges) {
      if (r == nullptr || !r->HasEnds(a, b)) continue;
      if (r->start != a) r->SwapEnds();
      aligned[i] = r;
      break;
    }
  }
  std::copy(aligned, aligned + 4, ridges);
}

// --- Caches ------------------------------------------------------------------

void CFacet::DropCaches() {
  m_hasBox = false;
  m_hasNormal = false;
  CVertex::Delete(facePoint);
  facePoint = nullptr;
}

void CFacet::CornerPositions(TVECTOR* out) const {
  for (int i = 0; i < count; ++i) out[i] = v[i]->GetPosition();
}

void CFacet::UpdateBox() {
  box = tagBOX3D{};
  for (int i = 0; i < count; ++i) box.Extend(v[i]->GetPosition());
  box.valid = 1;
  m_hasBox = true;
}

// The normal is worked out lazily from the current corner positions; corner edits clear it through
// DropCaches.
const TVECTOR& CFacet::GetNormal(BOOL recompute) {
  if (!m_hasNormal || recompute) {
    TVECTOR p[4];
    CornerPositions(p);
    CalcLoopNormal(normal, p, count);
    m_hasNormal = true;
  }
  return normal;
}

void CFacet::GetTransformedNormal(TVECTOR& out) const {
  TVECTOR p[4];
  for (int i = 0; i < count; ++i) p[i] = v[i]->GetTransformedPosition();
  CalcLoopNormal(out, p, count);
}

void CFacet::UpdateFacePoint() {
  CVertex::Delete(facePoint);
  facePoint = nullptr;
  if (count == 0) return;
  // Example: corners (0,0,0), (3,0,0) and (0,3,0) give the face point (1,1,0).
  float sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < count; ++i) {
    sx += v[i]->x;
    sy += v[i]->y;
    sz += v[i]->z;
  }
  const auto n = static_cast<float>(count);
  facePoint = CVertex::NewAt({sx / n, sy / n, sz / n});
  // The face point is selected only when every corner is.
  if (IsSelected()) facePoint->SetSelected(TRUE);
}

// Ownership passes to the caller, so DropCaches will no longer delete this vertex.
CVertex* CFacet::TakeFacePoint() { return std::exchange(facePoint, nullptr); }

int CFacet::ContainsPoint(const TVECTOR& point) const {
  TVECTOR p[4];
  CornerPositions(p);
  return IsPointInConvexLoop(point, p, count);
}

BOOL CFacet::IntersectPlane(const TVECTOR& point, const TVECTOR& normal, CVertexPtrArray& out) const {
  BOOL added = FALSE;
  for (int i = 0; i < count; ++i) {
    const TVECTOR a = v[i]->GetPosition();
    const TVECTOR b = v[(i + 1) % count]->GetPosition();
    TVECTOR x;
    if (!IntersectLinePlane(a, b, point, normal, x)) continue;  // parallel to the plane
    // On the side or at one of its ends when the directions to the ends
    // are not the same.
    const float same = (a - x).Normalized().Dot((b - x).Normalized());
    if (static_cast<double>(same) - EPS > EPS) continue;
    out.AddNewVertex(x);
    added = TRUE;
  }
  return added;
}

BOOL CFacet::IsSelected() const {
  for (int i = 0; i < count; ++i) {
    if (!v[i]->IsSelected()) return FALSE;
  }
  return TRUE;
}

BOOL CFacet::HasSelectedCorner() const {
  for (int i = 0; i < count; ++i) {
    if (v[i]->IsSelected()) return TRUE;
  }
  return FALSE;
}

BOOL CFacet::IsAtHeight(float zValue) const {
  for (int i = 0; i < count; ++i) {
    if (!IsEqualTol(v[i]->z, zValue)) return FALSE;
  }
  return TRUE;
}

// --- Making a facet ------------------------------------------------------------

void CFacet::Define(CVertex* a, CVertex* b, CVertex* c, CVertex* d, const COLORREF* colourOrNull,
                    const CFacet* except, BOOL allowNoArea) {
  // Every check comes before SetVertices, so a facet rejected here is listed at no corner.
  if (except != nullptr && except->HasSameVertexSet(a, b, c, d)) {
    CFacetCreationException::Throw(CFacetCreationException::sameWithExceptFacet);
  }
  const TVECTOR p[4] = {a->GetPosition(), b->GetPosition(), c->GetPosition(),
                        d != nullptr ? d->GetPosition() : TVECTOR()};
  TVECTOR n;
  CalcLoopNormal(n, p, d != nullptr ? 4 : 3);
  // A loop normal whose length is not beyond the tolerance counts as no area unless allowNoArea.
  if (!IsBeyondTol(n.Length()) && !allowNoArea) CFacetCreationException::Throw(CFacetCreationException::noArea);
  SetVertices(a, b, c, d);
  if (colourOrNull != nullptr) colour = *colourOrNull;
}

CFacet* CFacetPtrArray::AddFacet(CVertex* a, CVertex* b, CVertex* c, CVertex* d, const COLORREF* colour,
                                 const CFacet* except, CRidgePtrArray* ridgeArray, BOOL allowNoArea) {
  // appended tells whether the array must drop its last entry. A failure in Define or in LinkFacet
  // then frees the facet and rethrows.
  CFacet* f = CFacet::New();
  bool appended = false;
  try {
    f->Define(a, b, c, d, colour, except, allowNoArea);
    Add(f);
    appended = true;
    if (ridgeArray != nullptr) {
      ridgeArray->LinkFacet(f);
    }
  } catch (...) {
    // The array must not keep a pointer to the deleted facet.
    if (appended) RemoveAt(GetUpperBound());
    CFacet::Delete(f);
    throw;
  }
  return f;
}

// --- Records -------------------------------------------------------------------

void CFacet::Serialize(CArchive& ar, const CVertexPtrArray& vertices) {
  if (!ar.IsStoring()) {
    LoadFrom(ar, vertices);
    return;
  }
  // Record layout: count, corner indices, box flag and box, normal flag and normal, colour and
  // flags. Each index is v[i]->index, which must be that vertex's position in the array the load
  // is given.
  ar << static_cast<int32_t>(count);
  for (int i = 0; i < count; ++i) ar << static_cast<int32_t>(v[i]->index);
  ar << static_cast<int32_t>(m_hasBox ? 1 : 0);
  if (m_hasBox) {
    for (float f : box.min) ar << f;
    for (float f : box.max) ar << f;
    ar << box.valid;
  }
  ar << static_cast<int32_t>(m_hasNormal ? 1 : 0);
  if (m_hasNormal) ar << normal.x << normal.y << normal.z;
  ar << colour << flags;
}

namespace {

int32_t ReadPresence(CArchive& ar) {
  int32_t present = 0;
  ar >> present;
  // Any flag other than 0 or 1 means a corrupt record.
  if (present != 0 && present != 1) ar.ThrowBadFormat();
  return present;
}

}  // namespace

void CFacet::LoadFrom(CArchive& ar, const CVertexPtrArray& vertices) {
  int32_t n = 0;
  ar >> n;
  if (n != 3 && n != 4) ar.ThrowBadFormat();
  CVertex* corners[4] = {};
  for (int32_t i = 0; i < n; ++i) {
    int32_t k = 0;
    ar >> k;
    // Each index is range-checked against the loaded vertices before use.
    if (k < 0 || k >= vertices.GetSize()) ar.ThrowBadFormat();
    corners[i] = vertices[k];
  }
  SetVertices(corners[0], corners[1], corners[2], corners[3]);
  // The caches are read after SetVertices, which clears them; read earlier, they would be lost.
  if (ReadPresence(ar)) {
    for (float& f : box.min) ar >> f;
    for (float& f : box.max) ar >> f;
    ar >> box.valid;
    m_hasBox = true;
  }
  if (ReadPresence(ar)) {
    ar >> normal.x >> normal.y >> normal.z;
    m_hasNormal = true;
  }
  ar >> colour >> flags;
}

void CFacetPtrArray::Serialize(CArchive& ar, const CVertexPtrArray& vertices) {
  if (ar.IsStoring()) {
    ar << static_cast<int32_t>(GetSize());
    ForEachKeepingAlive(*this, [&](CFacet* f) { f->Serialize(ar, vertices); });
    return;
  }
  // The shortest facet record: a triangle without caches (32 bytes).
  const int32_t n = ar.ReadCount(32);
  RemoveAll();
  Reserve(n);
  ForEachKeepingAlive(n, [&](int32_t) {
    // Only whole facets join the array: a record that breaks off leaves the
    // facets read before it, each complete.
    CFacet* f = CFacet::New();
    try {
      f->LoadFrom(ar, vertices);
      Add(f);
    } catch (...) {
      CFacet::Delete(f);
      throw;
    }
  });
}

// --- Arrays ----------------------------------------------------------------------


void CFacetPtrArray::CopyFrom(const CFacetPtrArray& source, BOOL selectedOnly) {
  // Pointers are shared, not copied: both arrays then list the same facets.
  RemoveAll();
  for (CFacet* f : source) {
    if (!selectedOnly || f->IsSelected()) Add(f);
  }
}

void CFacetPtrArray::SetColour(COLORREF c) {
  for (CFacet* f : *this) f->colour = c;
}

void CFacetPtrArray::ClearRidgeSlots() {
  ForEachKeepingAlive(*this, [](CFacet* f) { f->RemoveRidge(nullptr); });
}

void CFacetPtrArray::TakeFacePoints(CVertexPtrArray& out, BOOL onlySelected) {
  ForEachKeepingAlive(*this, [&](CFacet* f) {
    CVertex* p = f->TakeFacePoint();
    if (p == nullptr) return;
    // A taken point that is not wanted is deleted, because the facet has already given it up.
    if (onlySelected && !p->IsSelected()) {
      CVertex::Delete(p);
      return;
    }
    try {
      out.Add(p);
    } catch (...) {
      CVertex::Delete(p);
      throw;
    }
  });
}

void CFacetPtrArray::DeleteMarked() {
  KeepIf(KeepingAlive([](CFacet* f) {
    if ((f->flags & FF_MARKED) == 0) return true;
    CFacet::Delete(f);
    return false;
  }));
}

BOOL DeleteMarkedFacetsAndOrphans(CVertexPtrArray& vertices, CFacetPtrArray& facets, CRidgePtrArray* ridges,
                                  bool deleteSelected) {
  // VF_REMOVED marks the corners of facets about to go, and it is cleared from every vertex first
  // so old marks cannot orphan a vertex.
  vertices.SetRemovedFlag(FALSE);
  for (CFacet* f : facets) {
    if ((f->flags & FF_MARKED) == 0) continue;
    for (int i = 0; i < f->count; ++i) f->v[i]->flags |= VF_REMOVED;
  }
  facets.DeleteMarked();
  if (ridges != nullptr) {
    // Ridges are pruned after the facets go, when their counts no longer include deleted facets.
    ridges->KeepIf([](CRidge* r) {
      if (r->GetFacetCount() > 0) return true;
      r->Detach();
      CRidge::Delete(r);
      return false;
    });
  }
  BOOL erasedSelected = FALSE;
  vertices.KeepIf([&](CVertex* v) {
    const bool selected = deleteSelected && v->IsSelected();
    // A vertex counts as orphaned only if it was a corner of a deleted facet; vertices without
    // facets that touched none stay. Kept vertices have their flag cleared.
    const bool orphaned = (v->flags & VF_REMOVED) != 0 && v->GetFacetCount() == 0;
    v->flags &= ~VF_REMOVED;
    if (!selected && !orphaned) return true;
    if (selected) erasedSelected = TRUE;
    CVertex::Delete(v);
    return false;
  });
  // TRUE only when a selected vertex was erased.
  return erasedSelected;
}
