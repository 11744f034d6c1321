// The display buffers of a curved-surface object: its tessellated surface
// or the polylines of its control net. They belong to the object: they are
// replaced when it builds new ones and removed from their controller when
// its surface data or the object itself goes, so that no buffer is left
// pointing at deleted vertices.

#include <memory>
#include <utility>

#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewVertex.h"
#include "mesh/NurbsObject.h"

namespace {

// Deletes a buffer the controller made but was not given back.
struct CUnaddedBuffer {
  IGLViewVertexBuffer* buffer;
  ~CUnaddedBuffer() { delete buffer; }
  IGLViewVertexBuffer* Release() { return std::exchange(buffer, nullptr); }
};

void ForgetDisplayVertices(CVertexPtrArray* vertices) {
  if (vertices == nullptr) return;
  for (CVertex* v : *vertices) v->renderVertex = nullptr;
}

// Every vertex gets its display vertex in the buffer at its position
// (and that position as its index); none keeps one when this fails.
void SetDisplayVertices(IGLViewVertexBuffer* buffer, CVertexPtrArray& vertices) {
  try {
    for (int i = 0; i < vertices.GetSize(); ++i) {
      CVertex* v = vertices[i];
      v->index = i;
      v->renderVertex = buffer->SetVertex(i, v->GetPosition(), v);
      if (v->renderVertex != nullptr) v->renderVertex->SetSelected(v->IsSelected());
    }
  } catch (...) {
    ForgetDisplayVertices(&vertices);
    throw;
  }
}

void ForgetDisplayVertices(CVertexPtrArray2D* lines) {
  if (lines == nullptr) return;
  for (CVertexPtrArray* line : *lines) ForgetDisplayVertices(line);
}

}  // namespace

void CNurbsObject::ReleaseRenderBuffer(IGLViewVertexBufferCtrl* ctrl) {
  if (m_renderBuffers.empty()) {
    m_pRenderCtrl = nullptr;
    return;
  }
  ForgetDisplayVertices(m_pVertices);
  ForgetDisplayVertices(m_pUCurves);
  ForgetDisplayVertices(m_pVCurves);
  IGLViewVertexBufferCtrl* owner = m_pRenderCtrl != nullptr ? m_pRenderCtrl : ctrl;
  if (owner != nullptr) {
    for (IGLViewVertexBuffer* b : m_renderBuffers) owner->RemoveBuffer(b);
  }
  m_renderBuffers.clear();
  m_pRenderCtrl = nullptr;
}

void CNurbsObject::GetRenderBuffers(std::vector<IGLViewVertexBuffer*>& out) const {
  out.insert(out.end(), m_renderBuffers.begin(), m_renderBuffers.end());
}

void CNurbsObject::UpdateRenderMatrix() {
  for (IGLViewVertexBuffer* b : m_renderBuffers) b->SetMatrix(m_matrix);
}

void CNurbsObject::UpdateRenderMaterial() {
  for (IGLViewVertexBuffer* b : m_renderBuffers) {
    if (m_pMaterial != nullptr) b->SetMaterial(*m_pMaterial);
    b->SetVisible(m_name.shown);
    b->SetSelected(m_bSelected);
  }
}

BOOL CNurbsObject::CreateRenderBuffer(IGLViewVertexBufferCtrl* ctrl, CProgress* progress) {
  ReleaseRenderBuffer(ctrl);
  m_renderBuffers.reserve(1 + (m_pUCurves != nullptr ? m_pUCurves->GetSize() : 0) +
                          (m_pVCurves != nullptr ? m_pVCurves->GetSize() : 0));
  const int nv = m_pVertices != nullptr ? m_pVertices->GetSize() : 0;
  const int nf = m_pFacets != nullptr ? m_pFacets->GetSize() : 0;
  if (nv == 0 && nf == 0) {
    return CreateCurveBuffers(*m_pUCurves, ctrl) && CreateCurveBuffers(*m_pVCurves, ctrl) ? TRUE : FALSE;
  }
  IGLViewVertexBuffer* made = BuildMeshBuffer(ctrl, nullptr);
  if (made == nullptr) return FALSE;
  AddOwnedBuffer(made, ctrl);
  return TRUE;
}

void CNurbsObject::AddOwnedBuffer(IGLViewVertexBuffer* buffer, IGLViewVertexBufferCtrl* ctrl) {
  buffer->SetMatrix(m_matrix);
  if (m_pMaterial != nullptr) buffer->SetMaterial(*m_pMaterial);
  buffer->SetSelected(m_bSelected);
  ctrl->AddBuffer(buffer, nullptr);
  m_renderBuffers.push_back(buffer);
  m_pRenderCtrl = ctrl;
}

BOOL CNurbsObject::CreateCurveBuffers(const CVertexPtrArray2D& curves, IGLViewVertexBufferCtrl* ctrl) {
  for (CVertexPtrArray* line : curves) {
    CUnaddedBuffer made{ctrl->CreateBuffer(GLVB_POLYLINES, line->GetSize(), 0)};
    if (made.buffer == nullptr) return FALSE;
    SetDisplayVertices(made.buffer, *line);
    AddOwnedBuffer(made.Release(), ctrl);
  }
  return TRUE;
}
