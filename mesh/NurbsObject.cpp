// Curved-surface objects: control points and nets, knots, the object's
// life and the whole build of one surface from a patch.

#include "mesh/NurbsObject.h"

#include <memory>
#include <new>

#include "base/Preference.h"
#include "mesh/FacetGridIndex.h"
#include "platform/Exceptions.h"

// --- Control points and rows ---------------------------------------------------

CNurbsCtrlVertex* CNurbsCtrlVertex::New() { return Pool().New(); }

// Only x, y and z are set; the other fields keep what the pool's New leaves.
CNurbsCtrlVertex* CNurbsCtrlVertex::NewAt(const TVECTOR& p) {
  CNurbsCtrlVertex* v = New();
  v->x = p.x;
  v->y = p.y;
  v->z = p.z;
  return v;
}

void CNurbsCtrlVertex::Delete(CNurbsCtrlVertex* v) { Pool().Delete(v); }

CNurbsCtrlVertex* CNurbsCtrlVertexArray::AddNew(const TVECTOR& p) {
  CNurbsCtrlVertex* v = CNurbsCtrlVertex::NewAt(p);
  // If Add throws, the point goes back to its pool instead of being lost.
  try {
    Add(v);
  } catch (...) {
    CNurbsCtrlVertex::Delete(v);
    throw;
  }
  return v;
}

float CNurbsCtrlVertexArray::GetPolygonLength() const {
  float length = 0;
  // For points (0,0,0), (3,4,0) and (3,4,12), the length is 5 + 12 = 17.
  for (int i = 1; i < GetSize(); ++i) length += (GetAt(i)->GetPosition() - GetAt(i - 1)->GetPosition()).Length();
  return length;
}

void CNurbsCtrlVertexArray2D::DeleteAll() {
  for (CNurbsCtrlVertexArray* row : *this) {
    // NULL rows are skipped; the array is emptied in every case.
    if (row == nullptr) continue;
    row->DeleteAll();
    delete row;
  }
  RemoveAll();
}

void CNurbsCtrlVertexArray2D::DeleteRows() {
  // The points stay, because they belong to the rows of another net.
  for (CNurbsCtrlVertexArray* row : *this) delete row;
  RemoveAll();
}

BOOL CNurbsCtrlVertexArray2D::BuildKnots() {
  if (IsEmpty()) return FALSE;
  const int m = GetPointsPerRow();
  // Rows need m = 3s + 1 points with s ≥ 1 (4, 7, 10 and so on). For m = 7 and length 10, the
  // knots are 0 0 0 0 5 5 5 10 10 10 10, which is m + 4 = 11.
  if (m < 4 || (m - 1) % 3 != 0) return FALSE;
  const int s = (m - 1) / 3;
  const float first = GetAt(0)->GetPolygonLength();
  const float last = GetAt(GetUpperBound())->GetPolygonLength();
  // First is taken only when it exceeds last by more than the tolerance; lengths that are nearly
  // equal take last.
  float length = (first - last > 0 && IsBeyondTol(first - last)) ? first : last;
  // A net without extent would get knots that are all zero, which no
  // reader takes as a B-spline: its spans get unit length instead.
  if (!IsBeyondTol(length)) length = static_cast<float>(s);
  std::vector<float> knots;
  try {
    knots.reserve(static_cast<size_t>(m) + 4);
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  knots.insert(knots.end(), 4, 0.0f);
  for (int k = 1; k < s; ++k) knots.insert(knots.end(), 3, static_cast<float>(k) * length / static_cast<float>(s));
  knots.insert(knots.end(), 4, length);
  // The knots are replaced only after the whole vector is built, so a throw leaves the old knots
  // in place.
  m_knots.swap(knots);
  return TRUE;
}

// --- The object -------------------------------------------------------------------

CNurbsObject* CNurbsObject::Create(const tagPREFERENCE& preferences) {
  // If a later allocation fails, the unique_ptr deletes the partly built object; bad_alloc leaves
  // as the memory exception.
  std::unique_ptr<CNurbsObject> o;
  try {
    o.reset(new CNurbsObject);
    o->AllocateMesh();
    o->m_pUNet = new CNurbsCtrlVertexArray2D;
    o->m_pVNet = new CNurbsCtrlVertexArray2D;
    o->m_pUCurves = new CVertexPtrArray2D;
    o->m_pVCurves = new CVertexPtrArray2D;
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
  o->SetForeColor(preferences.foreColor);
  o->SetFaceColor(preferences.faceColor);
  o->BakeMatrix();
  o->m_savedMatrix.SetIdentity();
  o->m_bSelected = FALSE;
  o->m_bDimmed = FALSE;
  o->m_name.shown = TRUE;
  o->m_direction = TVECTOR();
  o->m_directionIndex = 0;
  return o.release();
}

CNurbsObject::~CNurbsObject() {
  // Empties the nets and curve arrays of their rows and points before the arrays themselves are
  // deleted.
  DeleteSurfaceData();
  delete m_pUNet;
  delete m_pVNet;
  delete m_pUCurves;
  delete m_pVCurves;
}

BOOL CNurbsObject::HasControlNets() const {
  return m_pUNet != nullptr && m_pVNet != nullptr && !m_pUNet->IsEmpty() && !m_pVNet->IsEmpty();
}

void CNurbsObject::DeleteSurfaceData() {
  // The buffers' display vertices point at the vertices deleted below.
  ReleaseRenderBuffer(m_pRenderCtrl);
  // Facets first: deleting one unlinks it from its corners.
  if (m_pFacets != nullptr) m_pFacets->DeleteAll();
  if (m_pRidges != nullptr) m_pRidges->DeleteAll();
  if (m_pVertices != nullptr) m_pVertices->DeleteAll();
  // The V net's rows hold the U net's points.
  if (m_pVNet != nullptr) m_pVNet->DeleteRows();
  if (m_pUNet != nullptr) m_pUNet->DeleteAll();
  if (m_pUCurves != nullptr) m_pUCurves->DeleteAll();
  if (m_pVCurves != nullptr) m_pVCurves->DeleteAll();
  // The grid dimensions are cleared along with the data they describe.
  m_gridColumns = 0;
  m_gridRows = 0;
}

BOOL CNurbsObject::CreateFromPatch(const std::vector<CFacet*>& facets, const tagPATCH& patch, float angle,
                                   const CFacetGridIndex* index) {
  // The old surface is dropped first, so a failed build leaves the object without one.
  DeleteSurfaceData();
  CVertexPtrArray2D grid;
  BOOL result = FALSE;
  try {
    // The inner try turns bad_alloc into the memory exception, so that the outer handler reports
    // it like any CException.
    try {
      if (SamplePatchGrid(facets, patch, grid, index)) result = FitNets(grid, *m_pUNet, *m_pVNet, angle);
    } catch (const std::bad_alloc&) {
      AfxThrowMemoryException();
    }
  } catch (const CException& e) {
    e.ReportError();
    // Drops whatever nets the failed fit had built.
    DeleteSurfaceData();
    result = FALSE;
  }
  // The grid's vertices serve only the fit, whose control points are new; they are deleted whether
  // or not the fit succeeded.
  grid.DeleteAll();
  return result;
}
