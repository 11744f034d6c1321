/*
 * Implements the mesh object's lifetime, colours, placement matrices, vertex selection, erasing,
 * ridge building and bounding box. AllocateMesh makes the vertex, facet and ridge arrays and the
 * material together on the heap, and DeleteMesh frees them together. Most methods check these for
 * null, so a bare object from New is tolerated. Vertex positions are in object coordinates and
 * m_matrix carries them to world: BakeMatrix folds it into the positions, and FreezeMatrix saves
 * it first so RestoreSavedMatrix can take it back out. HasSelectedArea keeps its last answer keyed
 * on the global vertex selection epoch, so selection changes must advance that epoch.
 */
#include "mesh/3DObject.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "base/Pieces.h"
#include "base/Progress.h"
#include "base/Preference.h"
#include "platform/StringTable.h"

namespace {

// Every element is zeroed, so a bare object from New starts with all-zero matrices; Create turns
// the model and local-axes matrices into identity through BakeMatrix.
tagTMATRIX ZeroMatrix() {
  tagTMATRIX m;
  std::fill(std::begin(m.m), std::end(m.m), 0.0f);
  return m;
}

// Each 0–255 channel of the COLORREF is scaled by kChannelToFloat, and alpha is always set to 1.
void SetChannels(float* rgba, COLORREF c) {
  rgba[0] = GetRValue(c) * kChannelToFloat;
  rgba[1] = GetGValue(c) * kChannelToFloat;
  rgba[2] = GetBValue(c) * kChannelToFloat;
  rgba[3] = 1.0f;
}

void SetRGBA(float* rgba, float r, float g, float b, float a) {
  rgba[0] = r;
  rgba[1] = g;
  rgba[2] = b;
  rgba[3] = a;
}

}  // namespace

// --- Creation ------------------------------------------------------------------

C3DObject::C3DObject() : m_matrix(ZeroMatrix()), m_localAxes(ZeroMatrix()), m_savedMatrix(ZeroMatrix()) {}

// Works on a bare object too: DeleteMesh checks every array for null, and deleting a null material
// does nothing.
C3DObject::~C3DObject() { DeleteMesh(); }

// The caller owns the result, which is bare: no arrays, no material and zero matrices.
C3DObject* C3DObject::New() {
  return Allocate<C3DObject>().release();
}

// A memory failure becomes the framework's exception. Arrays made before the failure stay in the
// members, so when Create's unique_ptr drops the object, the destructor frees them.
void C3DObject::AllocateMesh() {
  try {
    m_pVertices = new CVertexPtrArray;
    m_pFacets = new CFacetPtrArray;
    m_pRidges = new CRidgePtrArray;
    m_pMaterial = new tagGLVIEW_MATERIAL{};
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}

C3DObject* C3DObject::Create(const tagPREFERENCE& preferences) {
  // Kept in a unique_ptr until complete, so an exception from AllocateMesh or later deletes the
  // half-built object.
  std::unique_ptr<C3DObject> o(New());
  o->AllocateMesh();
  // Called after AllocateMesh so the material exists to take the colours; with no display buffer
  // yet, nothing is passed on.
  o->SetForeColor(preferences.foreColor);
  o->SetFaceColor(preferences.faceColor);
  // The vertex list is still empty, so this only replaces the zero model and local-axes matrices
  // with identity.
  o->BakeMatrix();
  // A restore right after creation must find a usable matrix.
  o->m_savedMatrix.SetIdentity();
  o->m_bSelected = TRUE;
  o->m_bDimmed = FALSE;
  o->m_direction = TVECTOR();
  o->m_directionIndex = 0;
  return o.release();
}

void C3DObject::Delete(C3DObject* object) { delete object; }

void C3DObject::DeleteMesh() {
  // Facets first: deleting one unlinks it from its corners.
  if (m_pFacets != nullptr) m_pFacets->DeleteAll();
  if (m_pRidges != nullptr) m_pRidges->DeleteAll();
  if (m_pVertices != nullptr) m_pVertices->DeleteAll();
  delete m_pFacets;
  delete m_pRidges;
  delete m_pVertices;
  delete m_pMaterial;
  // Nulled so that a later call, such as the destructor's after an explicit DeleteMesh, finds
  // nothing to free twice.
  m_pFacets = nullptr;
  m_pRidges = nullptr;
  m_pVertices = nullptr;
  m_pMaterial = nullptr;
}

// --- Colours and material --------------------------------------------------------

COLORREF C3DObject::SetForeColor(COLORREF color) {
  // The colour is kept even without a material; only the material's color channels need one.
  COLORREF old = m_foreColor;
  m_foreColor = color;
  if (m_pMaterial != nullptr) SetChannels(m_pMaterial->color, color);
  PassMaterialToBuffer();
  return old;
}

COLORREF C3DObject::SetFaceColor(COLORREF color) {
  COLORREF old = m_faceColor;
  m_faceColor = color;
  if (m_pMaterial != nullptr) {
    SetChannels(m_pMaterial->diffuse, color);
    // A new face colour also resets specular and ambient to grey 0.8, emission to black and
    // shininess to 50, so other edits to those are lost.
    SetRGBA(m_pMaterial->specular, 0.8f, 0.8f, 0.8f, 1.0f);
    SetRGBA(m_pMaterial->ambient, 0.8f, 0.8f, 0.8f, 1.0f);
    SetRGBA(m_pMaterial->emission, 0.0f, 0.0f, 0.0f, 1.0f);
    m_pMaterial->shininess = 50.0f;
  }
  // The facets carry the colour themselves as well.
  if (m_pFacets != nullptr) m_pFacets->SetColour(color);
  PassMaterialToBuffer();
  return old;
}

BOOL C3DObject::GetMaterial(tagGLVIEW_MATERIAL& out) const {
  // On a bare object, out is left untouched.
  if (m_pMaterial == nullptr) return FALSE;
  out = *m_pMaterial;
  return TRUE;
}

// --- Matrices ----------------------------------------------------------------------

void C3DObject::ResetMatrices() {
  // The saved matrix stays, so RestoreSavedMatrix still works after a reset.
  m_matrix.SetIdentity();
  m_localAxes.SetIdentity();
}

void C3DObject::BakeMatrix() {
  // The world position comes from the model matrix itself: a display cache
  // may be stale or missing.
  if (m_pVertices != nullptr && !m_matrix.IsIdentity()) {
    for (CVertex* v : *m_pVertices) v->SetPosition(m_matrix.Transform(v->GetPosition()));
  }
  ResetMatrices();
}

void C3DObject::FreezeMatrix() {
  // Saved before baking: afterwards the vertices hold world positions and m_savedMatrix holds the
  // placement they came from.
  m_savedMatrix = m_matrix;
  BakeMatrix();
}

BOOL C3DObject::RestoreSavedMatrix() {
  tagTMATRIX inverse;
  // Checked before anything changes. Continuing the BakeMatrix example, vertex (3,0,0) goes back
  // to (2,0,0) and the translation by (1,0,0) becomes the model matrix again. The local axes are
  // not restored.
  if (!m_savedMatrix.GetInverse(inverse)) return FALSE;
  m_matrix = m_savedMatrix;
  if (m_pVertices != nullptr) {
    for (CVertex* v : *m_pVertices) v->SetPosition(inverse.Transform(v->GetPosition()));
  }
  return TRUE;
}

void C3DObject::ResetLocalAxes() {
  tagTMATRIX inverse;
  // Without an inverse, the model matrix keeps the old axes, yet they are still forgotten below.
  if (m_localAxes.GetInverse(inverse)) m_matrix.Multiply(inverse);
  m_localAxes.SetIdentity();
}

void C3DObject::SetLocalAxes(const tagTMATRIX& m) {
  // Only this m is kept for ResetLocalAxes to remove; an earlier m that was not reset first stays
  // in m_matrix.
  m_localAxes = m;
  m_matrix.Multiply(m);
}

TVECTOR C3DObject::WorldToLocal(const TVECTOR& p) const {
  tagTMATRIX inverse;
  // A matrix without an inverse, such as a bare object's zero matrix, gives p back unchanged.
  if (!m_matrix.GetInverse(inverse)) return p;
  return inverse.Transform(p);
}

// --- Selection -----------------------------------------------------------------------

namespace {
// Shared by every object; relaxed order is enough for a count that orders nothing else.
std::atomic<uint64_t> g_areaScans{0};
}  // namespace

uint64_t C3DObject::GetAreaScanCount() { return g_areaScans.load(std::memory_order_relaxed); }

BOOL C3DObject::HasSelectedArea() const {
  if (m_pVertices == nullptr) return FALSE;
  // Vertices leave a list without a selection change only when they move
  // to another list, which changes its size.
  const uint64_t epoch = CVertex::GetSelectionEpoch();
  // m_areaAnswer is mutable so this const query can store its answer.
  tagAreaAnswer& a = m_areaAnswer;
  // The answer holds only for the same epoch, the same list and the same size. Example: an answer
  // cached with 10 vertices no longer holds once a vertex moves to another list and leaves 9, so
  // the list is walked again.
  if (a.epoch == epoch && a.list == m_pVertices && a.size == m_pVertices->GetSize()) return a.any;
  g_areaScans.fetch_add(1, std::memory_order_relaxed);
  const BOOL any =
      std::any_of(m_pVertices->begin(), m_pVertices->end(), [](const CVertex* v) { return v->IsSelected(); });
  a = {epoch, m_pVertices, m_pVertices->GetSize(), any};
  return any;
}

BOOL C3DObject::IsAreaFullySelected() const {
  // No list counts as fully selected, as does an empty list through all_of.
  if (m_pVertices == nullptr) return TRUE;
  return std::all_of(m_pVertices->begin(), m_pVertices->end(), [](const CVertex* v) { return v->IsSelected(); });
}

void C3DObject::SelectArea(BOOL on) {
  if (m_pVertices != nullptr) m_pVertices->SelectAll(on);
}

void C3DObject::InvertAreaSelection() {
  if (m_pVertices == nullptr) return;
  for (CVertex* v : *m_pVertices) v->SetSelectedFlag(!v->IsSelected());
  // Called once after the loop, so the epoch moves and HasSelectedArea cannot give its old answer.
  CVertex::NoteSelectionChange();
}

template <class F>
void C3DObject::MoveSelectedInWorld(F f) {
  if (m_pVertices == nullptr) return;
  tagTMATRIX inverse;
  // With no inverse, nothing moves.
  if (!m_matrix.GetInverse(inverse)) return;
  for (CVertex* v : *m_pVertices) {
    if (!v->IsSelected()) continue;
    // Example: the model matrix translates by (0,0,5); SetSelectedVerticesZ(0) on vertex (1,2,3)
    // takes world (1,2,8) to (1,2,0), which is stored as (1,2,-5).
    v->SetPosition(inverse.Transform(f(m_matrix.Transform(v->GetPosition()))));
  }
}

void C3DObject::SetSelectedVerticesX(float x) {
  MoveSelectedInWorld([x](TVECTOR w) { return TVECTOR(x, w.y, w.z); });
}

void C3DObject::SetSelectedVerticesY(float y) {
  MoveSelectedInWorld([y](TVECTOR w) { return TVECTOR(w.x, y, w.z); });
}

void C3DObject::SetSelectedVerticesZ(float z) {
  MoveSelectedInWorld([z](TVECTOR w) { return TVECTOR(w.x, w.y, z); });
}

void C3DObject::MoveSelectedVertices(const TVECTOR& d) {
  MoveSelectedInWorld([&d](TVECTOR w) { return w + d; });
}

// --- Erasing -----------------------------------------------------------------------------

BOOL C3DObject::DeleteMarkedAndOrphans(bool deleteSelected) {
  if (m_pVertices == nullptr) return FALSE;
  // m_pFacets is dereferenced on the strength of m_pVertices, since AllocateMesh makes them
  // together.
  return DeleteMarkedFacetsAndOrphans(*m_pVertices, *m_pFacets, m_pRidges, deleteSelected);
}

void C3DObject::EraseSelectedArea(BOOL& erasedSelected) {
  erasedSelected = FALSE;
  if (m_pFacets == nullptr) return;
  // Marks are set on facets with a selected corner and cleared on every other facet, so leftover
  // marks cannot add facets.
  for (CFacet* f : *m_pFacets) {
    if (f->HasSelectedCorner()) {
      f->flags |= FF_MARKED;
    } else {
      f->flags &= ~FF_MARKED;
    }
  }
  // Selected vertices go as well; erasedSelected stays FALSE without a facet list.
  erasedSelected = DeleteMarkedAndOrphans(true);
}

void C3DObject::DeleteSelectedFacets() {
  if (m_pFacets == nullptr) return;
  for (CFacet* f : *m_pFacets) {
    // The facet's own selection counts here, not its corners'.
    if (f->IsSelected()) {
      f->flags |= FF_MARKED;
    } else {
      f->flags &= ~FF_MARKED;
    }
  }
  // Only orphaned vertices go; the vertex selection is then cleared.
  DeleteMarkedAndOrphans(false);
  SelectArea(FALSE);
}

// --- Ridges --------------------------------------------------------------------------------

void C3DObject::ClearRidges() {
  if (m_pRidges == nullptr) return;
  // Vertices and facets drop their references first, which is what lets the ridges be deleted
  // without detaching.
  if (m_pVertices != nullptr) m_pVertices->ClearRidgeLists();
  if (m_pFacets != nullptr) m_pFacets->ClearRidgeSlots();
  // Nothing refers to the ridges any more, so they go without detaching.
  ForEachKeepingAlive(*m_pRidges, [](CRidge* r) { CRidge::Delete(r); });
  // The array itself stays for BuildRidges to refill.
  m_pRidges->RemoveAll();
}

void C3DObject::BuildRidges(CProgress* progress) {
  ClearRidges();
  if (m_pFacets == nullptr) return;
  const int n = m_pFacets->GetSize();
  std::unique_ptr<CProgress> own;
  // Without a caller's progress, one is made and ended here; a caller's progress is restarted and
  // left for the caller to end.
  if (progress == nullptr) {
    own = std::make_unique<CProgress>();
    progress = own.get();
    progress->Begin(LoadString(IDS_PLEASE_WAIT), 0, std::min(n, 100), 1, n, FALSE);
  } else {
    progress->Restart(LoadString(IDS_PLEASE_WAIT), 0, std::min(n, 100), 1, n, FALSE);
  }
  try {
    for (int i = 0; i < n; ++i) {
      CFacet* f = (*m_pFacets)[i];
      m_pRidges->LinkFacet(f);
      progress->SetPos(i + 1);
    }
  } catch (...) {
    // A failure leaves no ridges rather than some, and the exception still propagates.
    ClearRidges();
    if (own) own->End();
    throw;
  }
  if (own) own->End();
}

// --- Bounding box ----------------------------------------------------------------------------

BOOL C3DObject::GetBoundingBox(TVECTOR& min, TVECTOR& max, BOOL fresh) const {
  // fresh is passed to the vertex list unchanged.
  if (m_pVertices == nullptr) return FALSE;
  return m_pVertices->GetBoundingBox(min, max, fresh);
}
