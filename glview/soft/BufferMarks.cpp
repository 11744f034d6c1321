/*
 * Draws the selection marks of one buffer on one screen: a point at each selected vertex's cached
 * pixel, then lines along primitive edges whose two ends are both selected, cut at the near plane
 * by CGLViewNearClip. The 2D engine's draw mode is switched for the marks and restored after both
 * passes.
 */
#include "glview/soft/BufferMarks.h"

#include "glview/Screen.h"
#include "glview/VertexBuffer.h"
#include "glview/soft/NearClip.h"

void GLViewDrawBufferMarks(IGLViewDrawEngine2D& e2, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                           const tagGLVIEW_MARK_PARAMS& params) {
  // A hidden buffer is not projected: its cached pixels are stale.
  if (!buffer->IsVisible() || screen->IsEmpty()) return;
  IGLViewVertexArray* vertices = buffer->GetVertexArray();
  if (vertices == nullptr) return;
  const int s = screen->GetIndex();
  const CGLViewNearClip clip(*screen->GetTransform(), s);
  const int oldMode = e2.SetDrawMode(params.drawMode);
  int selected = 0;
  // The count includes selected vertices not drawable on this screen; it only decides whether the
  // edge pass runs.
  for (int i = 0; i < vertices->GetCount(); ++i) {
    const CGLViewVertex* v = vertices->GetAt(i);
    if (!v->IsSelected()) continue;
    ++selected;
    if (!v->IsDrawable(s)) continue;  // a point no engine draws has no mark
    e2.DrawPointAt(*v->GetPixel(s), params.color, params.pointSize);
  }
  CGLViewIndexArray* primitives = buffer->GetIndexArray();
  tagGLVIEW_PEN pen, old;
  // No edge can join two selected vertices when fewer than two are.
  if (selected > 1 && screen->GetRenderMode() != GLVS_POINTS && primitives != nullptr &&
      e2.CreatePen(params.lineWidth, params.color, pen)) {
    e2.SelectPen(pen, &old);
    for (int k = 0; k < primitives->GetCount(); ++k) {
      const CGLViewIndex* p = primitives->GetAt(k);
      const int n = p->GetCount();
      // A closed primitive wraps its last vertex to the first through the modulo below: with n =
      // 4, closed gives 4 edges and open gives 3.
      const int edges = p->IsClosed() ? n : n - 1;
      for (int j = 0; j < edges; ++j) {
        const CGLViewVertex* a = p->GetVertex(j);
        const CGLViewVertex* b = p->GetVertex((j + 1) % n);
        POINT32 pa, pb;
        if (a->IsSelected() && b->IsSelected() && clip.Segment(*a, *b, pa, pb)) e2.DrawLineBetween(pa, pb);
      }
    }
    // The old pen goes back first, so the pen is no longer selected when it is deleted.
    e2.SelectPen(old, nullptr);
    e2.DeletePen(pen);
  }
  e2.SetDrawMode(oldMode);
}
