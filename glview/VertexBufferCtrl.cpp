/*
 * Owns the view's vertex buffers and runs whole-scene work over them in list order. Buffers are
 * made through the virtual NewBuffer, so a subclass picks the buffer class, and are deleted
 * through Destroy, which releases their display list while an engine is set. The box queries fold
 * every buffer into one box. The picks first bring stale buffers up to date through TakesPart and
 * keep the nearest hit together with the buffer that gave it.
 */
#include "glview/VertexBufferCtrl.h"

#include <new>

#include "platform/Exceptions.h"

void CGLViewVertexBufferPtrArray::ShadePolygons(BOOL shaded, const TVECTOR& view,
                                                const tagGLVIEW_LIGHT_INFO& lights) {
  for (IGLViewVertexBuffer* b : *this) {
    CGLViewIndexArray* polygons = b->GetIndexArray();
    // Buffers without an index array have no polygons to colour and are skipped.
    if (!b->IsVisible() || polygons == nullptr) continue;
    const tagGLVIEW_MATERIAL& m = *b->GetMaterialPtr();
    COLORREF flat;
    DWORD extra;
    b->GetColor(flat, extra);
    for (int i = 0; i < polygons->GetCount(); ++i) {
      CGLViewIndex* p = polygons->GetAt(i);
      if (shaded) {
        p->ComputeColor(view, m, lights);
      } else {
        p->SetColor(flat);
      }
      // The alpha is set in both modes, so switching shading on or off never leaves a stale alpha
      // behind.
      p->SetAlpha(m.diffuse[3]);
    }
  }
}

// Passing NULL destroys every buffer while m_engine is still set, so their display lists are
// released too.
CGLViewVertexBufferCtrl::~CGLViewVertexBufferCtrl() { RemoveBuffer(nullptr); }

IGLViewVertexBuffer* CGLViewVertexBufferCtrl::NewBuffer() {
  // The allocation's ownership passes to the caller; the buffer is in no list yet.
  return Allocate<CGLViewVertexBuffer>().release();
}

IGLViewVertexBuffer* CGLViewMultiVertexBufferCtrl::NewBuffer() {
  return Allocate<CGLViewMultiVertexBuffer>().release();
}

IGLViewVertexBuffer* CGLViewVertexBufferCtrl::CreateBuffer(int type, int vertexCount, int polygonCount) {
  IGLViewVertexBuffer* b = NewBuffer();
  try {
    // The buffer is not in m_buffers yet, so on failure it is deleted here and the exception
    // passes on unchanged.
    b->Create(type, vertexCount, polygonCount);
  } catch (...) {
    delete b;
    throw;
  }
  return b;
}

void CGLViewVertexBufferCtrl::AddBuffer(IGLViewVertexBuffer* buffer, IGLViewVertexBuffer** before) {
  if (buffer == nullptr) return;
  buffer->BuildIndices();
  // `before` must point into the list's own storage. For example, Begin() + 2 inserts at index 2
  // and moves the former entry 2 back. End() or any pointer outside the list appends instead.
  if (before != nullptr && before >= Begin() && before < End()) {
    m_buffers.InsertAt(static_cast<int>(before - Begin()), buffer);
  } else {
    m_buffers.Add(buffer);
  }
}

void CGLViewVertexBufferCtrl::Destroy(IGLViewVertexBuffer* buffer) {
  // A display list of -1 means the buffer holds none; without an engine nothing is released.
  if (m_engine != nullptr && buffer->GetDisplayList() != -1) m_engine->ReleaseDisplayList(buffer->GetDisplayList());
  delete buffer;
}

void CGLViewVertexBufferCtrl::RemoveBuffer(IGLViewVertexBuffer* buffer) {
  if (buffer == nullptr) {
    for (IGLViewVertexBuffer* b : m_buffers) Destroy(b);
    m_buffers.RemoveAll();
    return;
  }
  // Only the first matching entry is removed. A buffer not in the list is neither removed nor
  // deleted. The entry leaves the list before the buffer is deleted.
  for (int i = 0; i < m_buffers.GetSize(); ++i) {
    if (m_buffers.GetAt(i) == buffer) {
      m_buffers.RemoveAt(i);
      Destroy(buffer);
      return;
    }
  }
}

BOOL CGLViewVertexBufferCtrl::TransformChanged() {
  BOOL any = FALSE;
  // The loop never stops early, so every buffer with a changed transform is transformed, not just
  // the first.
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->TransformIfChanged()) any = TRUE;
  return any;
}

void CGLViewVertexBufferCtrl::Project(const C3DTransform& transform, int screen, BOOL force) {
  for (IGLViewVertexBuffer* b : m_buffers) b->Project(transform, screen, force);
}

// ---- Boxes: the first buffer that answers starts the box, the others widen it.

BOOL CGLViewVertexBufferCtrl::GetLocalBox(TVECTOR& min, TVECTOR& max) {
  // `first` stays TRUE until some buffer reports a box, and that buffer starts it. With buffers A
  // (no box), B and C, B starts the box and C widens it. If no buffer answers, the result is
  // FALSE.
  BOOL first = TRUE;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->GetLocalBox(min, max, first)) first = FALSE;
  return !first;
}

BOOL CGLViewVertexBufferCtrl::GetWorldBox(TVECTOR& min, TVECTOR& max) {
  BOOL first = TRUE;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->GetWorldBox(min, max, first)) first = FALSE;
  return !first;
}

BOOL CGLViewVertexBufferCtrl::GetViewBox(const C3DTransform& transform, TVECTOR& min, TVECTOR& max) {
  BOOL first = TRUE;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->GetViewBox(transform, min, max, first)) first = FALSE;
  return !first;
}

BOOL CGLViewVertexBufferCtrl::GetNormalizedBox(const C3DTransform& transform, int screen, TVECTOR& min,
                                               TVECTOR& max, TVECTOR* xMin, TVECTOR* xMax, TVECTOR* yMin,
                                               TVECTOR* yMax) {
  BOOL first = TRUE;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->GetNormalizedBox(transform, screen, min, max, xMin, xMax, yMin, yMax, first)) first = FALSE;
  return !first;
}

BOOL CGLViewVertexBufferCtrl::GetPixelBox(const C3DTransform& transform, int screen, POINT32& min, POINT32& max) {
  BOOL first = TRUE;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (b->GetPixelBox(transform, screen, min, max, first)) first = FALSE;
  return !first;
}

// ---- Picking --------------------------------------------------------------------

bool CGLViewVertexBufferCtrl::TakesPart(IGLViewVertexBuffer* b, const C3DTransform& transform, int screen,
                                        BOOL selectedOnly) {
  if (!b->IsVisible() || !b->IsPickable() || (selectedOnly && !b->IsSelected())) return false;
  // A stale buffer is transformed and then projected without forcing, so its points match the
  // current screen.
  if (b->IsStale(screen)) {
    b->TransformIfChanged();
    b->Project(transform, screen, FALSE);
  }
  return true;
}

CGLViewVertex* CGLViewVertexBufferCtrl::PickVertex(const C3DTransform& transform, int screen, const POINT32& point,
                                                   int& distance, IGLViewVertexBuffer** buffer, BOOL selectedOnly) {
  // Outputs are reset before the empty-viewport check, so an early return still reports no hit.
  distance = GLVIEW_NO_DISTANCE;
  if (buffer != nullptr) *buffer = nullptr;
  CGLViewVertex* best = nullptr;
  if (transform.IsViewportEmpty()) return nullptr;
  for (IGLViewVertexBuffer* b : m_buffers) {
    if (!TakesPart(b, transform, screen, selectedOnly)) continue;
    int d;
    CGLViewVertex* v = b->PickVertex(screen, point, d);
    if (v != nullptr && d < distance) {  // ties keep the earlier buffer
      distance = d;
      best = v;
      if (buffer != nullptr) *buffer = b;
    }
  }
  return best;
}

BOOL CGLViewVertexBufferCtrl::PickEdge(const C3DTransform& transform, int screen, const POINT32& point,
                                       CGLViewVertex*& from, CGLViewVertex*& to, int& distance,
                                       IGLViewVertexBuffer** buffer, BOOL selectedOnly) {
  distance = GLVIEW_NO_DISTANCE;
  from = to = nullptr;
  if (buffer != nullptr) *buffer = nullptr;
  if (transform.IsViewportEmpty()) return FALSE;
  for (IGLViewVertexBuffer* b : m_buffers) {
    if (!TakesPart(b, transform, screen, selectedOnly)) continue;
    CGLViewVertex *a, *c;
    int d;
    // A pick only counts if the buffer finds an edge and that edge is strictly nearer than the
    // best so far.
    if (b->PickEdge(screen, point, a, c, d) && d < distance) {
      distance = d;
      from = a;
      to = c;
      if (buffer != nullptr) *buffer = b;
    }
  }
  // TRUE only when both ends of an edge were found.
  return from != nullptr && to != nullptr;
}

CGLViewIndex* CGLViewVertexBufferCtrl::PickFacet(const C3DTransform& transform, int screen, const POINT32& point,
                                                 IGLViewVertexBuffer** buffer, BOOL selectedOnly) {
  if (buffer != nullptr) *buffer = nullptr;
  CGLViewIndex* best = nullptr;
  if (transform.IsViewportEmpty()) return nullptr;
  for (IGLViewVertexBuffer* b : m_buffers) {
    if (!TakesPart(b, transform, screen, selectedOnly)) continue;
    // Each buffer gets the best facet so far and returns either a facet in front of it or that
    // same facet. A changed result means this buffer now owns the pick.
    CGLViewIndex* r = b->PickFacet(transform, screen, point, best);
    if (r != nullptr && r != best) {
      best = r;
      if (buffer != nullptr) *buffer = b;
    }
  }
  return best;
}

void CGLViewVertexBufferCtrl::SelectInPolygon(const C3DTransform& transform, int screen, const POINT32* lasso,
                                              int count, BOOL value, BOOL setOutside, BOOL selectedOnly) {
  // With a screen of no area, no selection changes.
  if (transform.IsViewportEmpty()) return;
  for (IGLViewVertexBuffer* b : m_buffers)
    if (TakesPart(b, transform, screen, selectedOnly)) b->SelectInPolygon(screen, lasso, count, value, setOutside);
}
