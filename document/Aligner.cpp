/*
 * Collects three vertex picks on each of two objects, taken in turn, and moves the second object
 * so that its picked triple lands on the first object's. AddPoint checks each pick and advances
 * the state pair m_step and m_point; StepBack walks that state back one pick. Execute turns each
 * triple into an orthonormal frame in world space and multiplies the rigid motion between the two
 * frames into the second object's matrix. The C3DObjManager methods at the end forward to
 * m_aligner when one exists, turning a picked display vertex into a vertex index first.
 */
#include "document/Aligner.h"

#include <cmath>
#include <utility>

#include "document/ObjManager.h"
#include "glview/DrawEngine.h"
#include "glview/ViewVertex.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr int kMarkSize = 20;
// Green, yellow and red for the first, second and third pair.
constexpr COLORREF kPairColour[3] = {0x00FF00, 0x00FFFF, 0x0000FF};

// p x M in double: the fit keeps its precision until the final matrix.
TVECTORD Place(const tagTMATRIX& m, const TVECTOR& p) {
  // Row-vector convention: elements 0..10 hold the linear part and 12..14 the translation, so p x
  // M is computed one column at a time.
  const double x = p.x, y = p.y, z = p.z;
  return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
          x * m[2] + y * m[6] + z * m[10] + m[14]};
}

TVECTORD WorldPosition(const C3DObject* obj, int index) {
  return Place(obj->m_matrix, (*obj->m_pVertices)[index]->GetPosition());
}

// An orthonormal frame at p[0]: x towards p[1], z normal to the plane of
// the three points (right-handed about p[0], p[1], p[2]), y = z x x.
struct Frame {
  TVECTORD origin, axis[3];
};

// FALSE when the points are not three distinct points off one line.
bool MakeFrame(const TVECTORD p[3], Frame& f) {
  const TVECTORD u = p[1] - p[0], v = p[2] - p[0];
  const TVECTORD n = u.Cross(v);
  const double lu = u.Length(), lv = v.Length(), ln = n.Length();
  // All three pairwise distances are checked, because a zero p[1]-p[2] with nonzero u and v still
  // gives a degenerate triangle.
  if (!IsBeyondTol(lu) || !IsBeyondTol(lv) || !IsBeyondTol((p[2] - p[1]).Length())) return false;
  // The sine of the angle at p[0]: the points must span a plane.
  if (!IsBeyondTol(ln / (lu * lv))) return false;
  f.origin = p[0];
  f.axis[0] = u / lu;
  f.axis[2] = n / ln;
  // z and x are unit and perpendicular, so their cross product is already unit length and needs no
  // normalising.
  f.axis[1] = f.axis[2].Cross(f.axis[0]);
  return true;
}

// The rigid motion X (row vectors, p' = p x X) that carries frame b onto
// frame a: p' = (p - b.origin) x R + a.origin with R = B^T A, the rows of
// B and A being the frames' axes.
void RigidFromFrames(const Frame& a, const Frame& b, double x[16]) {
  // R[i][j] = sum over k of b.axis[k][i] * a.axis[k][j]. Because B is orthonormal, b.axis[k] x B^T
  // is the k-th unit vector, so each b axis maps onto the matching a axis.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double r = 0;
      for (int k = 0; k < 3; ++k) {
        const double bi = i == 0 ? b.axis[k].x : i == 1 ? b.axis[k].y : b.axis[k].z;
        const double aj = j == 0 ? a.axis[k].x : j == 1 ? a.axis[k].y : a.axis[k].z;
        r += bi * aj;
      }
      x[i * 4 + j] = r;
    }
    x[i * 4 + 3] = 0;
  }
  const TVECTORD o = b.origin;
  for (int j = 0; j < 3; ++j) {
    const double aj = j == 0 ? a.origin.x : j == 1 ? a.origin.y : a.origin.z;
    // The translation is a.origin - b.origin x R, which makes b.origin map exactly onto a.origin.
    x[12 + j] = aj - (o.x * x[j] + o.y * x[4 + j] + o.z * x[8 + j]);
  }
  x[15] = 1;
}

}  // namespace

CObjAligner::CObjAligner(C3DObjManager* manager) : m_manager(manager) { Reset(); }

// Every pick field is copied; m_manager stays as constructed, so the state saved from one manager
// can be restored into it.
CObjAligner& CObjAligner::operator=(const CObjAligner& other) {
  if (this == &other) return *this;
  m_first = other.m_first;
  m_second = other.m_second;
  for (int k = 0; k < 3; ++k) {
    m_firstIdx[k] = other.m_firstIdx[k];
    m_secondIdx[k] = other.m_secondIdx[k];
  }
  m_step = other.m_step;
  m_point = other.m_point;
  return *this;
}

void CObjAligner::Reset() {
  m_first = m_second = nullptr;
  for (int k = 0; k < 3; ++k) m_firstIdx[k] = m_secondIdx[k] = -1;
  m_step = 0;
  m_point = 0;
}

// The index range check also rejects picks left stale by a mesh edit.
C3DObject* CObjAligner::FindObject(const IGLViewVertexBuffer* buffer, int index) const {
  if (m_manager == nullptr || buffer == nullptr) return nullptr;
  C3DObject* obj = m_manager->GetObjByBuffer(buffer);
  if (obj == nullptr || index < 0 || index >= obj->m_pVertices->GetSize()) return nullptr;
  return obj;
}

// `slot` is the number of points already set. A pick is refused when it repeats an index, lies
// within tolerance of an earlier point, or, as the third point, leaves the triple without a frame.
BOOL CObjAligner::IsUsablePick(const IGLViewVertexBuffer* buffer, const int indices[3], int slot, int index) const {
  const C3DObject* obj = FindObject(buffer, index);
  if (obj == nullptr) return FALSE;
  if (slot == 0) return TRUE;
  const TVECTORD p = WorldPosition(obj, index);
  for (int k = 0; k < slot; ++k) {
    if (indices[k] == index || !IsBeyondTol((WorldPosition(obj, indices[k]) - p).Length())) return FALSE;
  }
  if (slot < 2) return TRUE;
  const TVECTORD points[3] = {WorldPosition(obj, indices[0]), WorldPosition(obj, indices[1]), p};
  Frame unused;
  return MakeFrame(points, unused) ? TRUE : FALSE;
}

BOOL CObjAligner::AddPoint(const IGLViewVertexBuffer* buffer, int index, int& step, int& point) {
  step = m_step;
  point = m_point;
  // The out-parameters are filled with the current state first, so every FALSE return reports the
  // state as unchanged.
  if (buffer == nullptr || index == -1 || m_step == -1) return FALSE;
  if (FindObject(buffer, index) == nullptr) return FALSE;
  // After the first pick, the first object is fixed. Second-object picks must keep to one buffer
  // and may never be on the first object's buffer.
  if (m_step == 0) {
    if (m_first != nullptr && buffer != m_first) return FALSE;
  } else if ((m_second != nullptr && buffer != m_second) || buffer == m_first) {
    return FALSE;
  }
  int* indices = m_step == 0 ? m_firstIdx : m_secondIdx;
  if (!IsUsablePick(buffer, indices, m_point, index)) {
    AfxMessageBox(IDS_ALIGN_POINTS_UNUSABLE, MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  indices[m_point] = index;
  // The states run (0,0) (1,0) (0,1) (1,1) (0,2) (1,2) and end at (-1,-1) once the sixth point is
  // taken. A first-object pick changes only the step.
  if (m_step == 0) {
    m_first = buffer;
    step = 1;
  } else {
    m_second = buffer;
    step = m_point == 2 ? -1 : 0;
    point = m_point == 2 ? -1 : m_point + 1;
  }
  m_step = step;
  m_point = point;
  return TRUE;
}

// This undoes one AddPoint. From (-1,-1) it goes back to (1,2). From (0,p) it goes back to
// (1,p-1). From (1,p) it goes back to (0,p). Landing on (0,0) calls Reset, which also clears
// m_first and m_second. At the initial (0,0) it returns FALSE.
BOOL CObjAligner::StepBack() {
  if (m_step == -1) {
    m_step = 1;
    m_point = 2;
    m_secondIdx[2] = -1;
  } else if (m_step == 0) {
    if (m_point == 0) return FALSE;
    m_step = 1;
    m_point -= 1;
    m_secondIdx[m_point] = -1;
  } else {
    m_step = 0;
    m_firstIdx[m_point] = -1;
  }
  if (m_step == 0 && m_point == 0) Reset();
  return TRUE;
}

BOOL CObjAligner::Execute() {
  // The objects are looked up again, so a pick whose object or vertex has since vanished makes
  // this return FALSE before the matrix is touched.
  if (m_step != -1) return FALSE;
  TVECTORD p[3], q[3];
  C3DObject* b = nullptr;
  for (int k = 0; k < 3; ++k) {
    const C3DObject* a = FindObject(m_first, m_firstIdx[k]);
    b = FindObject(m_second, m_secondIdx[k]);
    if (a == nullptr || b == nullptr || a == b) return FALSE;
    p[k] = WorldPosition(a, m_firstIdx[k]);
    q[k] = WorldPosition(b, m_secondIdx[k]);
  }
  Frame fa, fb;
  if (!MakeFrame(p, fa) || !MakeFrame(q, fb)) return FALSE;
  double x[16];
  RigidFromFrames(fa, fb, x);
  // M := M x X, in double, rounded once.
  tagTMATRIX& m = b->m_matrix;
  tagTMATRIX out;
  // X is applied after M, so a world point p x M becomes p x M x X, which carries the second frame
  // onto the first.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<double>(m[i * 4 + k]) * x[k * 4 + j];
      out[i * 4 + j] = static_cast<float>(s);
    }
  }
  m = out;
  b->UpdateRenderMatrix();
  return TRUE;
}

void CObjAligner::Draw(IGLViewDrawEngine2D* engine, int screen) const {
  // This gives null for a stale pick or a vertex without a render vertex, so its mark or line is
  // skipped.
  auto pixelOf = [&](const IGLViewVertexBuffer* buffer, int index) -> const POINT32* {
    const C3DObject* obj = FindObject(buffer, index);
    if (obj == nullptr) return nullptr;
    const CVertex* v = (*obj->m_pVertices)[index];
    return v->renderVertex != nullptr ? v->GetPixel(screen) : nullptr;
  };
  // Each pick that is set gets a mark. A pair's line appears only when both of its ends resolve to
  // pixels.
  for (const auto& [buffer, indices] : {std::pair{m_first, m_firstIdx}, std::pair{m_second, m_secondIdx}}) {
    for (int k = 0; k < 3; ++k) {
      if (const POINT32* at = pixelOf(buffer, indices[k])) engine->DrawPointAt(*at, kPairColour[k], kMarkSize);
    }
  }
  for (int k = 0; k < 3; ++k) {
    CScopedPen pen(engine, 1, kPairColour[k]);
    const POINT32* a = pixelOf(m_first, m_firstIdx[k]);
    const POINT32* b = pixelOf(m_second, m_secondIdx[k]);
    if (a != nullptr && b != nullptr) engine->DrawLineBetween(*a, *b);
  }
}

// ---- the model's align command ----------------------------------------------

void C3DObjManager::ResetAlign() {
  if (m_aligner) m_aligner->Reset();
}

BOOL C3DObjManager::AddAlignPoint(const IGLViewVertexBuffer* buffer, const CGLViewVertex* picked, int& step,
                                  int& point) {
  // Without an aligner the state reads as (0,0) and the pick is refused.
  if (!m_aligner) {
    step = point = 0;
    return FALSE;
  }
  int index = -1;
  // The picked display vertex carries its CVertex as user data.
  const auto* vertex = picked != nullptr ? static_cast<const CVertex*>(picked->GetUserData()) : nullptr;
  if (const C3DObject* obj = vertex != nullptr ? GetObjByBuffer(buffer) : nullptr) {
    // The vertex's own index names it, unless an edit left it stale.
    const CVertexPtrArray& vertices = *obj->m_pVertices;
    // This is the fast path when the stored index still matches. Otherwise a linear scan runs, and
    // if nothing is found the index stays -1, which AddPoint rejects.
    if (vertex->index >= 0 && vertex->index < vertices.GetSize() && vertices[vertex->index] == vertex) {
      index = vertex->index;
    } else {
      for (int i = 0; i < vertices.GetSize() && index == -1; ++i)
        if (vertices[i] == vertex) index = i;
    }
  }
  return m_aligner->AddPoint(buffer, index, step, point);
}

BOOL C3DObjManager::StepBackAlignPoint() { return m_aligner ? m_aligner->StepBack() : FALSE; }

BOOL C3DObjManager::ExecuteAlign() { return m_aligner ? m_aligner->Execute() : FALSE; }

// Both directions go through CObjAligner::operator=, so the aligner keeps its own manager pointer.
void C3DObjManager::SaveAlignState(CObjAligner& out) const {
  if (m_aligner) out = *m_aligner;
}

void C3DObjManager::RestoreAlignState(const CObjAligner& state) {
  if (m_aligner) *m_aligner = state;
}
