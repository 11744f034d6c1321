// The object's display buffer in the rendering library and the overlays it
// draws through the 2D engine.

#include <cstdio>
#include <memory>

#include "base/Parallel.h"
#include "base/Progress.h"
#include "glview/DrawEngine.h"
#include "glview/Transform.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewVertex.h"
#include "mesh/3DObject.h"

namespace {

constexpr COLORREF kBoxPen = 0x808080;
constexpr COLORREF kBoundaryPen = 0x00FF00;
constexpr COLORREF kNonManifoldPen = 0x0000FF;
constexpr COLORREF kDirectionColour = 0xFF0000;
constexpr COLORREF kLabelBackground = 0xFFFFFF;

// Draws each ridge whose facet count passes wanted, between the screen pixels of its two end
// vertices, with the pen held for the whole loop. A null list draws nothing.
void DrawRidgesWithFacetCount(const CRidgePtrArray* ridges, IGLViewDrawEngine2D* engine, int screen, COLORREF color,
                              bool (*wanted)(int)) {
  if (ridges == nullptr) return;
  CScopedPen pen(engine, 1, color);
  for (const CRidge* r : *ridges) {
    if (!wanted(r->GetFacetCount())) continue;
    // Ridges with an end that has no display vertex (no buffer built, or the buffer released) are
    // skipped.
    if (r->start->renderVertex == nullptr || r->end->renderVertex == nullptr) continue;
    engine->DrawLineBetween(*r->start->GetPixel(screen), *r->end->GetPixel(screen));
  }
}

}  // namespace

void C3DObject::PassMaterialToBuffer() {
  if (m_pBuffer != nullptr && m_pMaterial != nullptr) m_pBuffer->SetMaterial(*m_pMaterial);
}

void C3DObject::SetSelected(BOOL on) {
  m_bSelected = on;
  // Deselecting the object also clears its vertex selection; the material is then resent with the
  // alphas for the new state.
  if (!on) SelectArea(FALSE);
  if (m_pBuffer != nullptr) m_pBuffer->SetSelected(on);
  UpdateRenderMaterial();
}

namespace {

// The object's vertices and facets as its display buffer is built from
// them: vertex i and facet j go to display vertex i and polygon j. Each
// call writes only its own vertex (its number and display vertex), so the
// buffer may make them on several threads.
class CObjectBufferSource final : public IGLViewBufferSource {
 public:
  CObjectBufferSource(CVertexPtrArray& vertices, CFacetPtrArray* facets, CProgress* progress)
      : m_vertices(vertices), m_facets(facets), m_progress(progress) {}

  void GetVertex(int i, CGLViewVertex* made, TVECTOR& position, void*& userData, BOOL& selected) override {
    // index and renderVertex are set here: GetPolygon reads index as the corner number, and the
    // overlays and ReleaseRenderBuffer use renderVertex. Each corner therefore needs its GetVertex
    // call before its polygon is read.
    CVertex* v = m_vertices[i];
    v->index = i;
    v->renderVertex = made;
    position = v->GetPosition();
    userData = v;
    selected = v->IsSelected();
  }

  int GetPolygon(int j, int* corners, int& closed, void*& userData) override {
    CFacet* f = (*m_facets)[j];
    // corners must have room for f->count entries; the same count is the return value.
    for (int k = 0; k < f->count; ++k) corners[k] = f->v[k]->index;
    closed = 1;
    userData = f;
    return f->count;
  }

  BOOL Progress(int done) override {
    if (m_progress != nullptr) m_progress->SetPos(done);
    return TRUE;  // the build offers no Cancel: the document is open already
  }

 private:
  CVertexPtrArray& m_vertices;
  CFacetPtrArray* m_facets;
  CProgress* m_progress;
};

}  // namespace

IGLViewVertexBuffer* C3DObject::BuildMeshBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress) {
  const int nv = m_pVertices != nullptr ? m_pVertices->GetSize() : 0;
  const int nf = m_pFacets != nullptr ? m_pFacets->GetSize() : 0;
  // A polygon buffer when there is a facet, a point buffer otherwise; the unique_ptr deletes the
  // buffer if Build throws.
  std::unique_ptr<IGLViewVertexBuffer> buffer(ctrl->CreateBuffer(nf > 0 ? GLVB_POLYGONS : GLVB_POINTS, 0, 0));
  if (!buffer) return nullptr;
  CObjectBufferSource source(*m_pVertices, m_pFacets, progress);
  try {
    // WorkerThreadCount lets the build call the source on several threads.
    buffer->Build(buffer->GetType(), nv, nf, source, WorkerThreadCount());
  } catch (...) {
    // These display vertices belong to the buffer being dropped, so no vertex may keep one.
    for (CVertex* v : *m_pVertices) v->renderVertex = nullptr;
    throw;
  }
  return buffer.release();
}

BOOL C3DObject::CreateRenderBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress) {
  const int nv = m_pVertices != nullptr ? m_pVertices->GetSize() : 0;
  const int nf = m_pFacets != nullptr ? m_pFacets->GetSize() : 0;
  // An empty object needs no buffer and counts as success; m_pBuffer stays null.
  if (nv == 0 && nf == 0) return TRUE;
  IGLViewVertexBuffer* buffer = BuildMeshBuffer(ctrl, progress);
  if (buffer == nullptr) return FALSE;
  // Stored before the updates, which do nothing while m_pBuffer is null; matrix, material and
  // selection are all set before the controller gets the buffer.
  m_pBuffer = buffer;
  UpdateRenderMatrix();
  UpdateRenderMaterial();
  buffer->SetSelected(m_bSelected);
  ctrl->AddBuffer(buffer, nullptr);
  // The box is rebuilt from fresh bounds of the new mesh.
  MakeBoxPolyhedron();
  return TRUE;
}

void C3DObject::ReleaseRenderBuffer(IGLViewVertexBufferCtrl* ctrl) {
  if (m_pBuffer == nullptr) return;
  // The display vertices go with the buffer: no vertex may keep pointing
  // at them.
  if (m_pVertices != nullptr) {
    for (CVertex* v : *m_pVertices) v->renderVertex = nullptr;
  }
  ctrl->RemoveBuffer(m_pBuffer);
  // Nulled so a second release does nothing.
  m_pBuffer = nullptr;
}

void C3DObject::GetRenderBuffers(std::vector<IGLViewVertexBuffer*>& out) const {
  if (m_pBuffer != nullptr) out.push_back(m_pBuffer);
}

void C3DObject::UpdateRenderMatrix() {
  if (m_pBuffer != nullptr) m_pBuffer->SetMatrix(m_matrix);
}

void C3DObject::UpdateRenderMaterial() {
  if (m_pBuffer == nullptr || m_pMaterial == nullptr) return;
  // Works on a copy, so the stored material keeps its alphas.
  tagGLVIEW_MATERIAL m = *m_pMaterial;
  float* alphas[5] = {&m.color[3], &m.diffuse[3], &m.specular[3], &m.ambient[3], &m.emission[3]};
  // Unselected sets each alpha to 0.2 and dimmed halves it: selected and dimmed turns a stored 1.0
  // into 0.5, and unselected and dimmed gives 0.1.
  for (float* a : alphas) {
    if (!m_bSelected) *a = 0.2f;
    if (m_bDimmed) *a *= 0.5f;
  }
  m_pBuffer->SetMaterial(m);
  // Hidden objects keep their buffer but are made invisible.
  m_pBuffer->SetVisible(m_name.shown);
}

BOOL C3DObject::MakeBoxPolyhedron() {
  // Cleared first, so a failed bound leaves no box.
  m_box.Clear();
  TVECTOR lo, hi;
  if (!GetBoundingBox(lo, hi, TRUE)) return FALSE;
  m_box.CreateBox(lo, hi);
  return TRUE;
}

// The box is built in object coordinates; this places it by the model matrix.
void C3DObject::TransformBox() { m_box.TransformVertices(m_matrix); }

void C3DObject::ProjectBoxNormalized(int screen, const C3DTransform& transform) {
  m_box.ProjectNormalized(screen, transform);
}

void C3DObject::ProjectBoxPixel(int screen, const C3DTransform& transform) { m_box.ProjectPixel(screen, transform); }

void C3DObject::DrawBox(IGLViewDrawEngine2D* engine, int screen) const {
  CScopedPen pen(engine, 1, kBoxPen);
  m_box.DrawEdges(engine, screen);
}

void C3DObject::DrawBoundaryRidges(IGLViewDrawEngine2D* engine, int screen) const {
  DrawRidgesWithFacetCount(m_pRidges, engine, screen, kBoundaryPen, [](int n) { return n == 1; });
}

void C3DObject::DrawNonManifoldRidges(IGLViewDrawEngine2D* engine, int screen) const {
  DrawRidgesWithFacetCount(m_pRidges, engine, screen, kNonManifoldPen, [](int n) { return n >= 3; });
}

// Draws lines from the box centre towards the six face centres, labelled 1 to 6.
void C3DObject::DrawDirectionLabels(IGLViewDrawEngine2D* engine, const C3DTransform& transform) const {
  TVECTOR lo, hi;
  if (!GetBoundingBox(lo, hi, TRUE)) return;
  const TVECTOR c = (lo + hi) * 0.5f;
  // Face centres in the order +x, −x, +y, −y, +z, −z, in object coordinates. Example: lo (0,0,0)
  // and hi (2,2,2) give c (1,1,1) and face 1 at (2,1,1).
  const TVECTOR faces[6] = {{hi.x, c.y, c.z}, {lo.x, c.y, c.z}, {c.x, hi.y, c.z},
                            {c.x, lo.y, c.z}, {c.x, c.y, hi.z}, {c.x, c.y, lo.z}};
  TVECTOR centre;
  transform.WorldToNormalized(LocalToWorld(c), centre);
  POINT32 from;
  transform.NormalizedToPixel(centre, from);

  CScopedPen pen(engine, 2, kDirectionColour);
  int32_t attributes[4], previous[4];
  engine->GetTextAttributes(attributes);
  attributes[GLVTA_TEXT_COLOR] = static_cast<int32_t>(kDirectionColour);
  attributes[GLVTA_BK_COLOR] = static_cast<int32_t>(kLabelBackground);
  attributes[GLVTA_BK_MODE] = GLVIEW_BK_OPAQUE;
  engine->SetTextAttributes(attributes, previous);
  for (int k = 0; k < 6; ++k) {
    TVECTOR face;
    transform.WorldToNormalized(LocalToWorld(faces[k]), face);
    POINT32 to;
    // Each line ends halfway from the centre to the face in normalized space, and the label sits
    // at that end.
    transform.NormalizedToPixel((centre + face) * 0.5f, to);
    engine->DrawLineBetween(from, to);
    char label[4];
    // label holds one digit from 1 to 6 and its terminator.
    std::snprintf(label, sizeof label, "%d", k + 1);
    engine->DrawText(to.x, to.y, label, nullptr, nullptr);
  }
  // Puts back the text attributes saved by the earlier set.
  engine->SetTextAttributes(previous, nullptr);
}
