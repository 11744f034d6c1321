/*
 * Holds the model: a list of meshed objects plus any curved surfaces made from them, all deleted
 * through C3DObject::Delete, and an index to the current object that is -1 when there is none.
 * Most edits run over the selected objects in list order through ForEachSelected.
 * ComputeSelectionBox stores the box and m_boxInWorld, and GetSelectionSize later reads them, so
 * the size must be taken after the centre for the same frame. Render buffers are built under a
 * progress bar. Curved-surface creation freezes the placements of the selected objects and records
 * this in m_bFrozenForSurfaces, so that RemoveCurvedSurfaces can undo it.
 */
#include "ObjManager.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "base/Progress.h"
#include "document/Aligner.h"
#include "document/CutPlane.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewIndex.h"
#include "mesh/Facet.h"
#include "mesh/3DObject.h"
#include "platform/StringTable.h"

namespace {

// Degrees to radians as the rotation commands have always converted.

void DeleteObj(C3DObject* obj) { C3DObject::Delete(obj); }

tagTMATRIX Translation(const TVECTOR& v) {
  tagTMATRIX t;
  t.SetTranslate(v);
  return t;
}

// T(-c) x R x T(c): R about the centre c.
tagTMATRIX AboutCentre(const tagTMATRIX& r, const TVECTOR& centre) {
  tagTMATRIX m = Translation(-centre);
  m.Multiply(r);
  m.Multiply(Translation(centre));
  return m;
}

}  // namespace

C3DObjManager::C3DObjManager() = default;

// Objects and surfaces are deleted before the aligner and contours are released.
C3DObjManager::~C3DObjManager() {
  DeleteAllObjects();
  m_aligner.reset();
  m_contours.reset();
}

// ---------------------------------------------------------------------------
// List and current object

void C3DObjManager::DeleteAllObjects() {
  for (C3DObject* obj : m_objects) DeleteObj(obj);
  m_objects.clear();
  for (C3DObject* surface : m_curvedSurfaces) DeleteObj(surface);
  m_curvedSurfaces.clear();
  // With the list empty, there is no current object.
  m_current = -1;
}

void C3DObjManager::Reset() {
  DeleteAllObjects();
  m_contours.reset();
  // Reset leaves a fresh aligner bound to this model, while the destructor leaves none.
  m_aligner = std::make_unique<CObjAligner>(this);
}

void C3DObjManager::SetContours(std::unique_ptr<CContours> contours) { m_contours = std::move(contours); }

void C3DObjManager::DeleteContours() { m_contours.reset(); }

int C3DObjManager::AddObj(C3DObject* obj) {
  // Returns the current index as it was before the add, which is -1 for the first object. Only
  // that first add makes an object current (index 0); later adds leave the current index where it
  // was.
  int previous = m_current;
  m_objects.push_back(obj);
  if (m_current == -1) m_current = 0;
  return previous;
}

void C3DObjManager::RemoveObjAt(int index) {
  CObjPos pos = GetObjIterator(index);
  // An index out of range is ignored. The object is only unlinked from the list, not deleted here.
  if (pos == m_objects.end()) return;
  m_objects.erase(pos);
  // When the removed object was current, the one before it becomes current; removing index 0 moves
  // to the new last object. Example: 3 objects, current 0, remove 0, so the count is 2 and current
  // becomes 1. Removing the last object gives 2 - 1 - 1... that is, GetObjCount() - 1 = -1.
  if (index == m_current) m_current = index > 0 ? index - 1 : GetObjCount() - 1;
}

// Same rule for the current index as RemoveObjAt, but the object is also deleted. It is deleted
// only after the list and index no longer refer to it. Returns the iterator after the erased one,
// so loops can go on.
CObjPos C3DObjManager::EraseAt(CObjPos pos, int index) {
  C3DObject* obj = *pos;
  CObjPos next = m_objects.erase(pos);
  if (index == m_current) m_current = index > 0 ? index - 1 : GetObjCount() - 1;
  DeleteObj(obj);
  return next;
}

// Example: 4 objects with current 7 gives 3; an empty list gives -1. A valid index is kept as it
// is.
int C3DObjManager::ValidateCurrent() {
  if (m_objects.empty()) {
    m_current = -1;
  } else if (m_current == -1 || m_current >= GetObjCount()) {
    m_current = GetObjCount() - 1;
  }
  return m_current;
}

C3DObject* C3DObjManager::GetObjAt(int index) const {
  if (index < 0 || index >= GetObjCount()) return nullptr;
  // std::next walks from the start to the index, which has already been checked to lie in range.
  return *std::next(m_objects.begin(), index);
}

int C3DObjManager::GetObjIndex(const C3DObject* obj) const {
  int i = 0;
  for (const C3DObject* o : m_objects) {
    if (o == obj) return i;
    ++i;
  }
  return -1;
}

CObjPos C3DObjManager::GetObjIterator(int index) {
  if (index < 0 || index >= GetObjCount()) return m_objects.end();
  return std::next(m_objects.begin(), index);
}

void C3DObjManager::ReplaceObjList(const std::vector<C3DObject*>& objects) {
  // Copies the pointers as they are. Objects that drop out of the list are not deleted here, and
  // the current index is not adjusted.
  m_objects.assign(objects.begin(), objects.end());
}

C3DObject* C3DObjManager::GetObjByBuffer(const IGLViewVertexBuffer* buffer, int* index) const {
  int i = 0;
  for (C3DObject* obj : m_objects) {
    // A null buffer never matches, so the result is null and *index is left unwritten.
    if (buffer != nullptr && obj->GetRenderBuffer() == buffer) {
      if (index != nullptr) *index = i;
      return obj;
    }
    ++i;
  }
  return nullptr;
}

C3DObject* C3DObjManager::GetCurrentObj() const { return m_current == -1 ? nullptr : GetObjAt(m_current); }

void C3DObjManager::SetCurrentObjByBuffer(const IGLViewVertexBuffer* buffer) {
  int index = -1;
  GetObjByBuffer(buffer, &index);
  // When no object owns the buffer, index stays -1 and the model has no current object.
  m_current = index;
}

void C3DObjManager::RemoveEmptyObjs() {
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    // Objects with no vertices are deleted. erase returns the next position, so the iterator is
    // advanced only when the object is kept. The current index is not touched here.
    if ((*it)->m_pVertices->GetSize() == 0) {
      DeleteObj(*it);
      it = m_objects.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------
// Selection

template <class F>
void C3DObjManager::ForEachSelected(F f) const {
  // Only m_objects are visited; curved surfaces are never passed to f.
  for (C3DObject* obj : m_objects)
    if (obj->IsSelected()) f(obj);
}

void C3DObjManager::SelectObjByBuffer(const IGLViewVertexBuffer* buffer, BOOL select) {
  if (buffer == nullptr) return;
  // Every object whose render buffer is this one changes, not just the first.
  for (C3DObject* obj : m_objects)
    if (obj->GetRenderBuffer() == buffer) obj->SetSelected(select);
}

void C3DObjManager::SelectObjAt(int index, BOOL select) {
  if (C3DObject* obj = GetObjAt(index)) obj->SetSelected(select);
}

C3DObject* C3DObjManager::SelectPrevObj(const C3DObject* obj) {
  auto it = std::find(m_objects.begin(), m_objects.end(), obj);
  if (it == m_objects.end()) return nullptr;
  // Wraps around: the first object's predecessor is the last. obj itself keeps its flag, so the
  // selection grows. With a single object, obj selects itself.
  C3DObject* prev = it == m_objects.begin() ? m_objects.back() : *std::prev(it);
  prev->SetSelected(TRUE);
  return prev;
}

C3DObject* C3DObjManager::SelectNextObj(const C3DObject* obj) {
  auto it = std::find(m_objects.begin(), m_objects.end(), obj);
  if (it == m_objects.end()) return nullptr;
  ++it;
  // Past the last object it wraps to the first.
  C3DObject* next = it == m_objects.end() ? m_objects.front() : *it;
  next->SetSelected(TRUE);
  return next;
}

void C3DObjManager::SelectAllObjs(BOOL select) {
  for (C3DObject* obj : m_objects) obj->SetSelected(select);
  // Curved surfaces follow the objects here, unlike most selection calls.
  for (C3DObject* surface : m_curvedSurfaces) surface->SetSelected(select);
}

void C3DObjManager::SelectEntireArea(BOOL select) {
  // Selects or clears the whole area of every selected object.
  ForEachSelected([&](C3DObject* obj) { obj->SelectArea(select); });
}

void C3DObjManager::InvertSelection() {
  // With any area selected, area selection is inverted in each object that has one, whatever its
  // object flag. Otherwise the object flags of all meshed objects are flipped, and surfaces are
  // left as they are.
  if (IsAnyAreaSelected()) {
    for (C3DObject* obj : m_objects)
      if (obj->HasSelectedArea()) obj->InvertAreaSelection();
    return;
  }
  for (C3DObject* obj : m_objects) obj->SetSelected(!obj->IsSelected());
}

BOOL C3DObjManager::IsAnyObjSelected() const {
  return std::any_of(m_objects.begin(), m_objects.end(), [](const C3DObject* o) { return o->IsSelected(); });
}

BOOL C3DObjManager::IsAnyAreaSelected() const {
  return std::any_of(m_objects.begin(), m_objects.end(), [](const C3DObject* o) { return o->HasSelectedArea(); });
}

// ---------------------------------------------------------------------------
// Counts and collections

int C3DObjManager::GetVertexCount(BOOL selectedOnly) const {
  int count = 0;
  for (const C3DObject* obj : m_objects) {
    const CVertexPtrArray& vertices = *obj->m_pVertices;
    if (!selectedOnly) {
      count += vertices.GetSize();
      continue;
    }
    if (!obj->IsSelected()) continue;
    // With selectedOnly, an object that is selected but has no selected vertex counts all its
    // vertices. Example: 100 vertices, 0 selected, counts 100; 12 selected counts 12.
    int selected = static_cast<int>(std::count_if(vertices.begin(), vertices.end(), [](const CVertex* v) { return v->IsSelected(); }));
    count += selected > 0 ? selected : vertices.GetSize();
  }
  return count;
}

int C3DObjManager::GetFacetCount(BOOL selectedOnly) const {
  int count = 0;
  for (const C3DObject* obj : m_objects) {
    const CFacetPtrArray& facets = *obj->m_pFacets;
    if (!selectedOnly) {
      count += facets.GetSize();
      continue;
    }
    if (!obj->IsSelected()) continue;
    // Facets decide by HasSelectedArea rather than by counting, so an object with a selected area
    // but no selected facet counts 0.
    if (obj->HasSelectedArea()) {
      count += static_cast<int>(std::count_if(facets.begin(), facets.end(), [](const CFacet* f) { return f->IsSelected(); }));
    } else {
      count += facets.GetSize();
    }
  }
  return count;
}

int C3DObjManager::CollectVertices(std::vector<CVertex*>& out, BOOL selectedOnly) const {
  out.clear();
  for (const C3DObject* obj : m_objects) {
    if (selectedOnly && !obj->IsSelected()) continue;
    // A selected object without a selected area gives all its vertices; with an area, only its
    // selected ones.
    bool onlySelected = selectedOnly && obj->HasSelectedArea();
    for (CVertex* v : *obj->m_pVertices)
      if (!onlySelected || v->IsSelected()) out.push_back(v);
  }
  return static_cast<int>(out.size());
}

int C3DObjManager::CollectFacets(std::vector<CFacet*>& out, BOOL selectedOnly) const {
  out.clear();
  for (const C3DObject* obj : m_objects) {
    if (selectedOnly && !obj->IsSelected()) continue;
    bool onlySelected = selectedOnly && obj->HasSelectedArea();
    for (CFacet* f : *obj->m_pFacets)
      if (!onlySelected || f->IsSelected()) out.push_back(f);
  }
  return static_cast<int>(out.size());
}

// ---------------------------------------------------------------------------
// Colours

BOOL C3DObjManager::SetForeColor(COLORREF color) {
  BOOL changed = FALSE;
  ForEachSelected([&](C3DObject* obj) {
    // changed becomes TRUE as soon as one selected object's call returns something other than the
    // new colour. With nothing selected, the result is FALSE.
    if (obj->SetForeColor(color) != color) changed = TRUE;
  });
  return changed;
}

BOOL C3DObjManager::SetFaceColor(COLORREF color) {
  BOOL changed = FALSE;
  ForEachSelected([&](C3DObject* obj) {
    if (obj->SetFaceColor(color) != color) changed = TRUE;
  });
  return changed;
}

// ---------------------------------------------------------------------------
// Matrices

void C3DObjManager::ApplyToSelected(const tagTMATRIX& x) {
  ForEachSelected([&](C3DObject* obj) {
    // Each selected object's placement is multiplied by x and then pushed to its render matrix, so
    // the view draws the new placement.
    tagTMATRIX m = obj->m_matrix;
    m.Multiply(x);
    obj->m_matrix = m;
    obj->UpdateRenderMatrix();
  });
}

void C3DObjManager::MultiplyMatrix(const float m[16]) {
  tagTMATRIX x;
  std::copy(m, m + 16, x.m);
  ApplyToSelected(x);
}

void C3DObjManager::Translate(const TVECTOR& v) { ApplyToSelected(Translation(v)); }

void C3DObjManager::Scale(const float s[3], const TVECTOR& centre) {
  tagTMATRIX scale;
  // Only the diagonal entries 0, 5 and 10 of the 16 values take the factors, one per axis.
  // AboutCentre then keeps the centre fixed.
  scale.m[0] = s[0];
  scale.m[5] = s[1];
  scale.m[10] = s[2];
  ApplyToSelected(AboutCentre(scale, centre));
}

void C3DObjManager::RotateX(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  // The same degree conversion is used by all three rotations, and each rotates about the given
  // centre.
  r.SetRotateX(degrees * kDegToRadF);
  ApplyToSelected(AboutCentre(r, centre));
}

void C3DObjManager::RotateY(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  r.SetRotateY(degrees * kDegToRadF);
  ApplyToSelected(AboutCentre(r, centre));
}

void C3DObjManager::RotateZ(float degrees, const TVECTOR& centre) {
  tagTMATRIX r;
  r.SetRotateZ(degrees * kDegToRadF);
  ApplyToSelected(AboutCentre(r, centre));
}

void C3DObjManager::UndoDeform() {
  ForEachSelected([](C3DObject* obj) {
    // Selected objects return to their own axes.
    obj->ResetMatrices();
    obj->UpdateRenderMatrix();
  });
  // Curved surfaces are reset whether or not they are selected.
  for (C3DObject* surface : m_curvedSurfaces) {
    surface->ResetMatrices();
    surface->UpdateRenderMatrix();
  }
}

void C3DObjManager::SetGlobalCoordinates() {
  for (C3DObject* obj : m_objects) {
    // Applies to every object, selected or not.
    obj->ResetLocalAxes();
    obj->UpdateRenderMatrix();
  }
}

BOOL C3DObjManager::SetLocalCoordinates(const C3DObject* frame) {
  tagTMATRIX inverse;
  // A null or non-invertible frame returns FALSE before any object is touched.
  if (frame == nullptr || !frame->m_matrix.GetInverse(inverse)) return FALSE;
  for (C3DObject* obj : m_objects) {
    obj->SetLocalAxes(inverse);
    obj->UpdateRenderMatrix();
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Vertex edits

void C3DObjManager::SetLeveledX(float x) {
  ForEachSelected([&](C3DObject* obj) { obj->SetSelectedVerticesX(x); });
}

void C3DObjManager::SetLeveledY(float y) {
  ForEachSelected([&](C3DObject* obj) { obj->SetSelectedVerticesY(y); });
}

void C3DObjManager::SetLeveledZ(float z) {
  ForEachSelected([&](C3DObject* obj) { obj->SetSelectedVerticesZ(z); });
}

void C3DObjManager::MoveSelectedArea(const TVECTOR& v) {
  ForEachSelected([&](C3DObject* obj) { obj->MoveSelectedVertices(v); });
}

void C3DObjManager::EraseSelectedArea(BOOL* erased) {
  BOOL any = FALSE;
  int index = 0;
  // index follows the position of it in the list, so that EraseAt can keep the current index
  // right.
  for (auto it = m_objects.begin(); it != m_objects.end(); ++index) {
    C3DObject* obj = *it;
    // Only a selected object with a selected area is touched: erasing an
    // object without one would still drop its loose vertices.
    if (!obj->IsSelected() || !obj->HasSelectedArea()) {
      ++it;
      continue;
    }
    BOOL flag = FALSE;
    obj->EraseSelectedArea(flag);
    any = any || flag;
    if (obj->m_pVertices->GetSize() == 0) {
      // After an erase, it already points at the next object. index is lowered here so that the
      // loop's ++index brings it back to the same number. Example: objects 0, 1, 2 with object 1
      // emptied: index goes 1, 0, 1, and 1 now names the former object 2.
      it = EraseAt(it, index);
      --index;
    } else {
      ++it;
    }
  }
  ValidateCurrent();
  // erased is TRUE when any object reported that a selected vertex went; it is written only when
  // the pointer is given.
  if (erased != nullptr) *erased = any;
}

int C3DObjManager::DeleteObjs(BOOL flag) {
  int index = 0;
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    // Both sides are turned into bool, so any non-zero flag matches every selected object.
    if (((*it)->IsSelected() != FALSE) == (flag != FALSE)) {
      it = EraseAt(it, index);
    } else {
      ++it;
      // index counts only the objects kept, so it always equals the position of it.
      ++index;
    }
  }
  // Returns the current index after it has been brought back into range, or -1 when no object is
  // left.
  return ValidateCurrent();
}

void C3DObjManager::ExtractPartingLine() {
  ForEachSelected([](C3DObject* obj) { obj->ExtractPartingLine(); });
}

void C3DObjManager::MakeTriangleMesh(BOOL nonPlanarOnly) {
  ForEachSelected([&](C3DObject* obj) { obj->SplitQuads(nonPlanarOnly); });
}

void C3DObjManager::ReverseOrientation(CGLViewIndex* picked, BOOL propagate, const IGLViewVertexBuffer* buffer) {
  // The picked entry's user data is taken as the facet. No pick or no facet means nothing happens.
  auto* facet = picked != nullptr ? static_cast<CFacet*>(picked->GetUserData()) : nullptr;
  if (facet == nullptr) return;
  // The facet is turned over even when no object owns the buffer; buffer serves only to find the
  // object to propagate on.
  facet->Reverse();
  if (!propagate) return;
  // Propagation rebuilds the object's ridges itself, so stale or missing
  // ones do no harm.
  if (C3DObject* obj = GetObjByBuffer(buffer)) obj->PropagateOrientation(facet);
}

// ---------------------------------------------------------------------------
// Selection box and shape information

void C3DObjManager::ComputeSelectionBox(const C3DObject* frame) {
  tagTMATRIX inverse;
  // A frame whose placement cannot be inverted (an axis scaled to 0) gives
  // no frame: the box is then taken in world coordinates.
  m_boxInWorld = frame == nullptr || !frame->m_matrix.GetInverse(inverse);
  // In world coordinates the inverse is the identity, so vertices only go through their object's
  // placement.
  if (m_boxInWorld) inverse.SetIdentity();
  tagBOX3D box;
  ForEachSelected([&](C3DObject* obj) {
    // Each vertex is taken through its object's placement and then through the frame's inverse,
    // giving a box aligned with the frame's axes. Every vertex of a selected object counts, not
    // only the selected ones.
    tagTMATRIX m = obj->m_matrix;
    m.Multiply(inverse);
    for (const CVertex* v : *obj->m_pVertices) box.Extend(m.Transform(v->GetPosition()));
  });
  // Without a selected vertex the previous box stays.
  if (box.valid) {
    m_boxMin = box.Min();
    m_boxMax = box.Max();
  }
}

BOOL C3DObjManager::GetSelectionCenter(const C3DObject* frame, TVECTOR& centre) {
  if (m_objects.empty()) return FALSE;
  ComputeSelectionBox(frame);
  // The middle is taken in the box's own coordinates. frame is dereferenced only when m_boxInWorld
  // is false, which requires a non-null frame.
  TVECTOR middle = (m_boxMin + m_boxMax) * 0.5f;
  centre = m_boxInWorld ? middle : frame->LocalToWorld(middle);
  return TRUE;
}

BOOL C3DObjManager::GetCurrentSelectionCenter(TVECTOR& centre) { return GetSelectionCenter(GetCurrentObj(), centre); }

BOOL C3DObjManager::GetSelectionSize(const C3DObject* frame, TVECTOR& size) const {
  if (m_objects.empty()) return FALSE;
  // Uses the box and m_boxInWorld left by the last ComputeSelectionBox. Each size is the world
  // length of one box edge, so a frame that is scaled or turned gives lengths measured in world
  // units.
  auto toWorld = [&](const TVECTOR& p) { return m_boxInWorld ? p : frame->LocalToWorld(p); };
  TVECTOR origin = toWorld(m_boxMin);
  size.x = (toWorld({m_boxMax.x, m_boxMin.y, m_boxMin.z}) - origin).Length();
  size.y = (toWorld({m_boxMin.x, m_boxMax.y, m_boxMin.z}) - origin).Length();
  size.z = (toWorld({m_boxMin.x, m_boxMin.y, m_boxMax.z}) - origin).Length();
  return TRUE;
}

void C3DObjManager::UpdateShapeInfo(const TVECTOR* cursor, IShapeInfoSink* sink) {
  if (sink == nullptr) return;
  C3DObject* current = GetCurrentObj();
  // Without a current object or any selected object, the sink still gets the cursor, with no
  // centre or size.
  if (current == nullptr || !IsAnyObjSelected()) {
    sink->SetShapeInfo(cursor, nullptr, nullptr);
    return;
  }
  TVECTOR centre, size;
  // The centre is computed first because it also computes the box that the size reads; the current
  // object serves as the frame.
  if (GetSelectionCenter(current, centre) && GetSelectionSize(current, size)) sink->SetShapeInfo(cursor, &centre, &size);
}

// ---------------------------------------------------------------------------
// Display buffers and overlays

namespace {

// Builds the buffers of `objects` under `build` when given (begun here, as
// the first half of the view's build of the display, which the caller goes
// on with and ends), else under a progress of its own. FALSE when one
// could not be made; the rest are then made only unless `stopAtFailure`.
template <class Objects>
BOOL BuildBuffers(IGLViewVertexBufferCtrl* ctrl, const Objects& objects, CProgress* build, bool stopAtFailure) {
  // total sums vertices and facets in 64 bits. Example: 500 vertices and 500 facets give 1000, or
  // a work of 2000 under the view's build.
  int64_t total = 0;
  for (const C3DObject* obj : objects) total += obj->m_pVertices->GetSize() + obj->m_pFacets->GetSize();
  CProgress own;
  CProgress& progress = build != nullptr ? *build : own;
  // The view's build goes on to compile what is made here, about as long
  // again: the bar ends half way.
  const int work = static_cast<int>(std::min<int64_t>(build != nullptr ? 2 * total : total, INT32_MAX));
  // With nothing to build, no progress begins, and the objects then get no progress to report to.
  if (total > 0) progress.Begin(LoadString(IDS_PLEASE_WAIT), 0, std::min(100, work), 1, work, FALSE);
  BOOL ok = TRUE;
  for (C3DObject* obj : objects) {
    // A failed object makes the result FALSE. The other objects are still built unless
    // stopAtFailure is set.
    if (obj->CreateRenderBuffer(ctrl, progress.IsActive() ? &progress : nullptr)) continue;
    ok = FALSE;
    if (stopAtFailure) break;
  }
  own.End();
  return ok;
}

}  // namespace

BOOL C3DObjManager::CreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build) {
  // Meshed objects stop at the first failure. Each curved surface is tried in turn, and an
  // exception from one is reported, counted as a failure, and does not stop the rest.
  BOOL ok = BuildBuffers(ctrl, m_objects, build, true);
  for (C3DObject* surface : m_curvedSurfaces) {
    try {
      if (!surface->CreateRenderBuffer(ctrl, nullptr)) ok = FALSE;
    } catch (const CException& e) {
      e.ReportError();
      ok = FALSE;
    }
  }
  return ok;
}

void C3DObjManager::CreateMissingVertexBuffers(IGLViewVertexBufferCtrl* ctrl, CProgress* build) {
  std::vector<C3DObject*> missing;
  for (C3DObject* obj : m_objects)
    if (obj->GetRenderBuffer() == nullptr) missing.push_back(obj);
  BuildBuffers(ctrl, missing, build, false);
}

void C3DObjManager::RemoveOrphanVertexBuffers(IGLViewVertexBufferCtrl* ctrl) {
  std::vector<IGLViewVertexBuffer*> buffers;
  // Every buffer still held by an object or surface is owned; any other buffer the controller
  // holds is removed.
  for (const C3DObject* o : m_objects) o->GetRenderBuffers(buffers);
  for (const C3DObject* o : m_curvedSurfaces) o->GetRenderBuffers(buffers);
  const std::unordered_set<const IGLViewVertexBuffer*> owned(buffers.begin(), buffers.end());
  // Removing a buffer changes the controller's list: collect first.
  std::vector<IGLViewVertexBuffer*> orphans;
  for (IGLViewVertexBuffer** it = ctrl->Begin(); it != ctrl->End(); ++it)
    if (owned.count(*it) == 0) orphans.push_back(*it);
  for (IGLViewVertexBuffer* b : orphans) ctrl->RemoveBuffer(b);
}

void C3DObjManager::RecreateVertexBuffers(IGLViewVertexBufferCtrl* ctrl, const std::vector<C3DObject*>& objects,
                                         CProgress* build) {
  // The old buffers are released before the new ones are built. Build failures are not reported
  // back to the caller.
  for (C3DObject* obj : objects) obj->ReleaseRenderBuffer(ctrl);
  BuildBuffers(ctrl, objects, build, false);
}

void C3DObjManager::ReleaseVertexBuffers(IGLViewVertexBufferCtrl* ctrl) {
  for (C3DObject* obj : m_objects) obj->ReleaseRenderBuffer(ctrl);
  for (C3DObject* surface : m_curvedSurfaces) surface->ReleaseRenderBuffer(ctrl);
}

void C3DObjManager::UpdateBufferMaterials() {
  for (C3DObject* obj : m_objects) obj->UpdateRenderMaterial();
  for (C3DObject* surface : m_curvedSurfaces) surface->UpdateRenderMaterial();
}

void C3DObjManager::TransformOverlayVertices() {
  for (C3DObject* obj : m_objects) obj->TransformBox();
  if (m_contours) m_contours->TransformVertices();
}

void C3DObjManager::DrawOverlays(IGLViewDrawEngine2D* engine, BOOL showBoundary, BOOL showNonManifold,
                                 BOOL showDirections, const IGLViewVertexBuffer* picked, int screen,
                                 const C3DTransform& transform) {
  // Every object and the contours are projected before anything is drawn, so all the ridge and
  // label drawing works from the same projection.
  for (C3DObject* obj : m_objects) {
    obj->ProjectBoxNormalized(screen, transform);
    obj->ProjectBoxPixel(screen, transform);
  }
  if (m_contours) {
    m_contours->Project(screen, transform);
    m_contours->ComputePixelPoints(screen, transform);
  }
  for (const C3DObject* obj : m_objects) {
    if (showBoundary) obj->DrawBoundaryRidges(engine, screen);
    if (showNonManifold) obj->DrawNonManifoldRidges(engine, screen);
    if (showDirections && picked != nullptr && obj->GetRenderBuffer() == picked)
      obj->DrawDirectionLabels(engine, transform);
  }
  // The aligner is drawn last, on top of the object overlays.
  if (m_aligner) m_aligner->Draw(engine, screen);
}

void C3DObjManager::DrawObjectBox(IGLViewDrawEngine2D* engine, const IGLViewVertexBuffer* buffer, int screen) {
  if (const C3DObject* obj = GetObjByBuffer(buffer)) obj->DrawBox(engine, screen);
}

// ---------------------------------------------------------------------------
// Curved surfaces

void C3DObjManager::GetCurvedSurfaceInfo(ICurvedSurfaceKit& kit, const float sizing[3], int& controlPoints, int& bytes,
                                         int flags) {
  controlPoints = 0;
  bytes = 0;
  // Sums the kit's per-patch estimates. With no patches, both totals stay 0.
  for (int patch = 0; patch < kit.GetPatchCount(); ++patch) {
    int points = 0, size = 0;
    kit.EstimateSize(patch, sizing, points, size, flags);
    controlPoints += points;
    bytes += size;
  }
}

BOOL C3DObjManager::CreateCurvedSurfaces(ICurvedSurfaceKit& kit, float angle, float tolerance, int flags) {
  // Any previous surfaces go first, and that also unfreezes their objects, so no object is frozen
  // a second time here.
  RemoveCurvedSurfaces();
  COLORREF faceColor = 0;
  std::vector<CFacet*> facets;
  ForEachSelected([&](C3DObject* obj) {
    // The face colour of the last selected object in list order is used, or 0 when nothing is
    // selected.
    faceColor = obj->GetFaceColor();
    obj->FreezeMatrix();
    obj->m_bFrozenForSurfaces = TRUE;
    facets.insert(facets.end(), obj->m_pFacets->begin(), obj->m_pFacets->end());
  });
  // Without any surface nothing would ever undo the freeze, and a second
  // freeze would lose the placement for good.
  auto unfreezeWhenNone = [&] {
    if (m_curvedSurfaces.empty()) UnfreezeObjects();
  };
  // Releases the kit's facets on every way out: a normal end, the early return and an exception.
  struct Release {
    ICurvedSurfaceKit& kit;
    ~Release() { kit.ReleaseFacets(); }
  } release{kit};
  BOOL result = TRUE;
  try {
    kit.PrepareFacets(facets);
    for (int patch = 0; patch < kit.GetPatchCount(); ++patch) {
      C3DObject* surface = kit.CreateFromPatch(facets, patch, angle);
      // A patch that cannot be made ends the creation. Surfaces already made stay, and the objects
      // are unfrozen only when none exist.
      if (surface == nullptr) {
        unfreezeWhenNone();
        return FALSE;
      }
      m_curvedSurfaces.push_back(surface);
      BOOL ok = TRUE;
      // Bit 1 of flags tessellates the curves and bit 2 the surface. A tessellation that fails
      // drops only that surface, and the loop goes on with the next patch.
      if (flags & 1) ok = kit.TessellateCurves(surface, tolerance);
      if (ok && (flags & 2)) ok = kit.TessellateSurface(surface, tolerance, faceColor);
      if (!ok) {
        result = FALSE;
        m_curvedSurfaces.pop_back();
        DeleteObj(surface);
      }
    }
  } catch (...) {
    unfreezeWhenNone();
    throw;
  }
  // On FALSE, any surfaces that remain stay unselected and the objects are not dimmed.
  if (!result) unfreezeWhenNone();
  // On success, the new surfaces are selected and the meshed objects dimmed behind them;
  // RemoveCurvedSurfaces undoes the dimming.
  if (result) {
    for (C3DObject* surface : m_curvedSurfaces) surface->SetSelected(TRUE);
    for (C3DObject* obj : m_objects) obj->m_bDimmed = TRUE;
  }
  return result;
}

void C3DObjManager::UnfreezeObjects() {
  for (C3DObject* obj : m_objects) {
    // Only objects flagged when they were frozen get their saved placement back, and the flag is
    // cleared so that it is restored only once.
    if (!obj->m_bFrozenForSurfaces) continue;
    obj->RestoreSavedMatrix();
    obj->m_bFrozenForSurfaces = FALSE;
  }
}

void C3DObjManager::RemoveCurvedSurfaces() {
  if (m_curvedSurfaces.empty()) return;
  for (C3DObject* surface : m_curvedSurfaces) DeleteObj(surface);
  m_curvedSurfaces.clear();
  for (C3DObject* obj : m_objects) obj->m_bDimmed = FALSE;
  // Only what was frozen for the surfaces: the selection may have changed
  // since, and restoring a matrix that was never saved would move an
  // object.
  UnfreezeObjects();
}

CPleaseWaitProgress::CPleaseWaitProgress(const C3DObjManager* model) {
  // Within a progress (an edit's, around its undo record) the work below
  // keeps that one alive.
  if (model == nullptr || CProgress::Running() != nullptr) return;
  // Example: 150000 vertices and 60000 facets give 210000, which reaches this size and starts the
  // progress; 199999 does not.
  constexpr int64_t kLarge = 200000;  // vertices and facets
  const int64_t size = int64_t{model->GetVertexCount(FALSE)} + model->GetFacetCount(FALSE);
  // The progress lives in m_progress for as long as this object does.
  if (size >= kLarge) m_progress.emplace().Begin(LoadString(IDS_PLEASE_WAIT), 0, 100, 1, 100, FALSE);
}
