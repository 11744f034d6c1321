/*
 * Shared machinery for writing a model to a file. Export counts the items to write, opens a
 * progress bar capped at 100 steps, then calls WriteHeader, WriteBody and WriteTrailer in that
 * order, and stops at the first that returns FALSE. Only selected objects are written when the
 * option asks for it; when an area is also selected, only its selected facets and vertices are
 * written. The polymesh writers first number every exported vertex in a pointer-keyed hash table,
 * so that facets can later refer to vertices by number. The polygon writer writes facet by facet,
 * stepping the progress before each facet.
 */
#include "fileio/Export.h"

#include <algorithm>
#include <new>

#include "document/ObjManager.h"
#include "base/Progress.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"

std::string CExportRangeException::GetErrorMessage() const {
  return "A coordinate cannot be written to this file: it is not a number or too large. "
         "Move or scale the model nearer to the origin.";
}

// ---------------------------------------------------------------------------
// CVertexNumbering

namespace {
// Every table size is a power of two, because Slot masks with size - 1; starting here and only
// doubling keeps it so.
constexpr size_t kMinCapacity = 64;
}  // namespace

void CVertexNumbering::Clear() {
  // A large table is given back, so that numbering many small objects
  // after a big one does not sweep the big table each time.
  if (m_entries.size() > 4096) {
    // Swapping with an empty vector frees the memory; the next Add grows the table again from
    // kMinCapacity.
    decltype(m_entries)().swap(m_entries);
  } else {
    std::fill(m_entries.begin(), m_entries.end(), Entry{});
  }
  m_count = 0;
}

void CVertexNumbering::Reserve(size_t n) {
  size_t capacity = kMinCapacity;
  // Keep the table at most half full.
  while (capacity < 2 * n) capacity *= 2;
  // Reserve only grows the table and never shrinks it.
  if (capacity > m_entries.size()) Grow(capacity);
}

size_t CVertexNumbering::Slot(const CVertex* v) const {
  // Pool vertices made one after another lie one after another in memory,
  // and facets use vertices made close together. Slots keep that order
  // within each megabyte of addresses (each megabyte starts at a scattered
  // offset), so the lookups of neighbouring facets stay in the cache.
  const auto a = reinterpret_cast<uintptr_t>(v);
  uintptr_t window = a >> 20;
  // Multiplying and folding in the high bits spreads neighbouring megabyte windows to unrelated
  // offsets.
  window *= 0x9E3779B97F4A7C15ull;
  window ^= window >> 29;
  const size_t mask = m_entries.size() - 1;
  // Dropping the low three bits puts vertices 8 bytes apart in adjacent slots: two vertices 64
  // bytes apart in one megabyte land 8 slots apart.
  size_t i = static_cast<size_t>((a >> 3) + window) & mask;
  while (m_entries[i].key != nullptr && m_entries[i].key != v) i = (i + 1) & mask;
  return i;
}

void CVertexNumbering::Grow(size_t capacity) {
  try {
    // The new table is swapped in before reinsertion, so Slot masks with the new size; the old
    // entries are then read from the local vector.
    decltype(m_entries) entries(capacity);
    entries.swap(m_entries);
    for (const Entry& e : entries) {
      if (e.key != nullptr) m_entries[Slot(e.key)] = e;
    }
  } catch (const std::bad_alloc&) {
    // If the allocation fails, the swap has not happened yet, so the old table is left whole.
    AfxThrowMemoryException();
  }
}

int32_t CVertexNumbering::Add(const CVertex* v) {
  // The table grows before the count would pass half its size, even when v is already present.
  // With 64 slots, the 33rd entry (m_count 32) needs 66 > 64, so the table goes to 128.
  if (2 * (static_cast<size_t>(m_count) + 1) > m_entries.size()) Grow(std::max(kMinCapacity, 2 * m_entries.size()));
  Entry& e = m_entries[Slot(v)];
  if (e.key == nullptr) {
    e.key = v;
    // Numbers run from 0 in the order of first Add; adding a known vertex again returns its
    // existing number.
    e.value = m_count++;
  }
  return e.value;
}

int32_t CVertexNumbering::Find(const CVertex* v) const {
  if (m_entries.empty()) return -1;
  const Entry& e = m_entries[Slot(v)];
  // Returns -1 for a vertex that was never added.
  return e.key == v ? e.value : -1;
}

// ---------------------------------------------------------------------------
// CExport

CExport::~CExport() = default;

BOOL CExport::Export(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  m_itemCount = CountItems(model, option);
  if (m_itemCount <= 0) return FALSE;
  // More than 100 items still give 100 progress steps.
  m_progressSteps = std::min(m_itemCount, 100);
  m_reserved = 0;
  m_itemsDone = 0;

  // The progress ends with this scope, also when a write error passes on.
  CProgress progress;
  progress.Begin(option.caption, 0, m_progressSteps, 1, m_itemCount, TRUE);
  m_pProgress = &progress;
  // Detach is declared after progress, so it runs first and clears m_pProgress on every return or
  // throw; a later SetProgress then sees nullptr and returns TRUE.
  struct Detach {
    CProgress*& p;
    ~Detach() { p = nullptr; }
  } detach{m_pProgress};

  if (!WriteHeader(ar, option)) return FALSE;
  if (!WriteBody(ar, model, option)) return FALSE;
  if (!WriteTrailer(ar, option)) return FALSE;
  return TRUE;
}

// With no progress bar open, writing always goes on; a FALSE from SetPos makes the callers stop
// writing.
BOOL CExport::SetProgress(int n) { return m_pProgress == nullptr || m_pProgress->SetPos(n); }

BOOL CExport::Step() { return SetProgress(++m_itemsDone); }

TVECTOR CExport::WorldPosition(const C3DObject* object, const CVertex* v) {
  return object->m_matrix.Transform(v->GetPosition());
}

TVECTOR CExport::PositionFromOrigin(const C3DObject* object, const CVertex* v, const tagEXPORT_OPTION& option) {
  const TVECTOR p = WorldPosition(object, v);
  const float* o = option.origin;
  return o == nullptr ? p : TVECTOR{p.x - o[0], p.y - o[1], p.z - o[2]};
}

int CExport::ScaledWorldCorners(const C3DObject* object, const CFacet* f, const tagEXPORT_OPTION& option,
                                TVECTOR* out, TVECTOR* normal) {
  const float scale = static_cast<float>(option.scale);
  const int n = std::min(f->GetCount(), 4);
  TVECTOR world[4];
  for (int i = 0; i < n; ++i) world[i] = WorldPosition(object, f->GetVertex(i));
  // The normal is taken from the unscaled world corners; only the output corners are divided by
  // the scale.
  if (normal != nullptr) CalcLoopNormal(*normal, world, n);
  for (int i = 0; i < n; ++i) out[i] = {world[i].x / scale, world[i].y / scale, world[i].z / scale};
  return n;
}

void CExport::WriteText(CArchive& ar, const std::string& text) { ar.Write(text.data(), text.size()); }

bool CExport::IsObjectExported(const C3DObject* object, const tagEXPORT_OPTION& option) {
  return !option.selectedOnly || object->IsSelected();
}

bool CExport::IsFacetExported(const CFacet* f, bool areaOnly) { return !areaOnly || f->IsSelected(); }

bool CExport::IsVertexExported(const CVertex* v, bool areaOnly) { return !areaOnly || v->IsSelected(); }

bool CExport::IsAreaOnly(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  return option.selectedOnly && model->IsAnyAreaSelected();
}

int CExport::CountFacets(C3DObjManager* model, const tagEXPORT_OPTION& option, bool quadsAsTwo) {
  // The area filter applies only when selectedOnly is set and the model has a selected area.
  const bool areaOnly = IsAreaOnly(model, option);
  int count = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (!IsObjectExported(object, option)) continue;
    for (const CFacet* f : *object->m_pFacets) {
      // With quadsAsTwo, a four-corner facet counts as two triangles.
      if (IsFacetExported(f, areaOnly)) count += quadsAsTwo && f->GetCount() == 4 ? 2 : 1;
    }
  }
  return count;
}

int CExport::CountVertices(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  const bool areaOnly = IsAreaOnly(model, option);
  int count = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (!IsObjectExported(object, option)) continue;
    for (const CVertex* v : *object->m_pVertices) count += IsVertexExported(v, areaOnly) ? 1 : 0;
  }
  return count;
}

// ---------------------------------------------------------------------------
// CExportPolymesh

int CExportPolymesh::CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  // One item per vertex and per facet, which matches one Step per written vertex and facet when
  // withProgress is set.
  return CountVertices(model, option) + CountFacets(model, option, false);
}

void CExportPolymesh::CountPolymesh(C3DObjManager* model, const tagEXPORT_OPTION& option, int* vertices,
                                    int* facets, BOOL quadsAsTwo) {
  const bool areaOnly = IsAreaOnly(model, option);
  m_numbers.Clear();
  size_t total = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (IsObjectExported(object, option)) total += static_cast<size_t>(object->m_pVertices->GetSize());
  }
  // The total over the exported objects bounds every Add below, so the table never grows during
  // numbering.
  m_numbers.Reserve(total);
  int facetCount = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (!IsObjectExported(object, option)) continue;
    for (const CVertex* v : *object->m_pVertices) {
      // Vertices are numbered in object-list order, then in vertex order, which is the order
      // WriteVertices writes them.
      if (IsVertexExported(v, areaOnly)) m_numbers.Add(v);
    }
    for (const CFacet* f : *object->m_pFacets) {
      if (IsFacetExported(f, areaOnly)) facetCount += quadsAsTwo && f->GetCount() == 4 ? 2 : 1;
    }
  }
  *vertices = m_numbers.GetCount();
  *facets = facetCount;
}

BOOL CExportPolymesh::WriteVertices(CArchive& ar, C3DObject* object, const tagEXPORT_OPTION& option,
                                    BOOL withProgress, BOOL areaOnly) {
  if (!IsObjectExported(object, option)) return TRUE;
  // Unlike IsAreaOnly, the area filter here follows the caller's areaOnly flag, still gated by
  // selectedOnly.
  const bool area = option.selectedOnly && areaOnly;
  // WriteVertex and WriteFacet read the current object from m_pObject.
  m_pObject = object;
  for (CVertex* v : *object->m_pVertices) {
    if (!IsVertexExported(v, area)) continue;
    if (withProgress && !Step()) return FALSE;
    WriteVertex(ar, v, option);
  }
  return TRUE;
}

BOOL CExportPolymesh::WriteFacets(CArchive& ar, C3DObject* object, intptr_t context, const tagEXPORT_OPTION& option,
                                  BOOL withProgress, BOOL areaOnly) {
  if (!IsObjectExported(object, option)) return TRUE;
  const bool area = option.selectedOnly && areaOnly;
  m_pObject = object;
  for (CFacet* f : *object->m_pFacets) {
    if (!IsFacetExported(f, area)) continue;
    if (withProgress && !Step()) return FALSE;
    WriteFacet(ar, f, context, option);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// CExportPolygon

int CExportPolygon::CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  return CountFacets(model, option, false);
}

BOOL CExportPolygon::WritePolygons(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  const bool areaOnly = IsAreaOnly(model, option);
  for (const C3DObject* object : model->GetObjList()) {
    if (!IsObjectExported(object, option)) continue;
    for (CFacet* f : *object->m_pFacets) {
      if (!IsFacetExported(f, areaOnly)) continue;
      // The progress steps ItemsOf(f) times before the facet is written; a FALSE step ends the
      // export, and that facet is not written.
      for (int k = ItemsOf(f); k > 0; --k) {
        if (!Step()) return FALSE;
      }
      WritePolygon(ar, object, f, option);
    }
  }
  return TRUE;
}
