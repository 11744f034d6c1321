// The vertex operations that go through its display vertex, and the drawing
// of ridge chains.

#include "glview/DrawEngine.h"
#include "glview/ViewVertex.h"
#include "mesh/Facet.h"
#include "mesh/Ridge.h"
#include "mesh/Vertex.h"

// The epoch moves only when the flag really flips, so setting a vertex to the state it already has
// leaves cached selection results valid.
void CVertex::SetSelected(BOOL on) {
  if (IsSelected() != (on != FALSE)) NoteSelectionChange();
  SetSelectedFlag(on);
}

void CVertex::SetSelectedFlag(BOOL on) {
  if (on) {
    flags |= VF_SELECTED;
  } else {
    flags &= ~VF_SELECTED;
  }
  if (renderVertex != nullptr) renderVertex->SetSelected(on);
}

void CVertex::ReleaseRenderVertex() {
  delete renderVertex;
  renderVertex = nullptr;
}

void CVertex::SetPosition(const TVECTOR& p) {
  x = p.x;
  y = p.y;
  z = p.z;
  if (renderVertex != nullptr) renderVertex->SetPosition(p, this);
  for (CFacet* f : facets) f->DropCaches();
}

TVECTOR CVertex::GetTransformedPosition() const {
  // Without a display vertex the untransformed position is returned.
  return renderVertex != nullptr ? *renderVertex->GetTransformed() : GetPosition();
}

// This and the next three forward straight to the display vertex, so the vertex must have one.
const POINT32* CVertex::GetPixel(int screen) const { return renderVertex->GetPixel(screen); }

void CVertex::TransformRenderVertex(const tagTMATRIX& m) { renderVertex->Transform(m); }

void CVertex::ProjectNormalized(int screen, const C3DTransform& transform) {
  renderVertex->ProjectNormalized(transform, screen);
}

void CVertex::ProjectPixel(int screen, const C3DTransform& transform) { renderVertex->ProjectPixel(transform, screen); }

// Draws each ridge of every chain as one line between the pixels of its two ends on `screen`, so
// each end needs a display vertex already projected for that screen.
void CRidgePtrArray2D::Draw(IGLViewDrawEngine2D* engine, int screen) const {
  for (const CRidgePtrArray* chain : *this) {
    for (const CRidge* r : *chain) engine->DrawLineBetween(*r->start->GetPixel(screen), *r->end->GetPixel(screen));
  }
}
