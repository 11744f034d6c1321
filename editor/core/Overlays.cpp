/*
 * Draws two overlays on the view that erase themselves: a 3D cursor cross and the guide line of an
 * interactive transform. C3DCursor keeps three cursor vertices (anchor, previous and current).
 * Move shifts them through the cursor's matrix, and Draw projects them for one screen and draws
 * their arms. A second drawing with the same raster mix inverts the pixels back, so an erasing
 * Draw expects the previous cross to be the one last drawn on that screen. CTransformer keeps
 * optional reference points and draws the centre-to-current line with the same trick.
 */
#include "Overlays.h"

#include "glview/Transform.h"
#include "platform/raster/DC.h"

C3DCursorVertex::C3DCursorVertex() { SetCentre(TVECTOR(0, 0, 0), 1.0f); }

void C3DCursorVertex::SetCentre(const TVECTOR& centre, float size) {
  m_centre = centre;
  m_vertex.SetPosition(centre, nullptr);
  // DrawCross picks arms by these indices, so their order must stay: 0-1 are the x arm, 2-3 the y
  // arm, 4-5 the z arm and 6 the centre on z = 0. For example, centre (1, 2, 3) with size 0.5 puts
  // child 0 at (0.5, 2, 3) and child 6 at (1, 2, 0).
  const TVECTOR ends[7] = {
      {centre.x - size, centre.y, centre.z}, {centre.x + size, centre.y, centre.z},
      {centre.x, centre.y - size, centre.z}, {centre.x, centre.y + size, centre.z},
      {centre.x, centre.y, centre.z - size}, {centre.x, centre.y, centre.z + size},
      {centre.x, centre.y, 0.0f},
  };
  for (int i = 0; i < 7; ++i) m_children[static_cast<size_t>(i)].SetPosition(ends[i], nullptr);
}

void C3DCursorVertex::TransformAll(const tagTMATRIX& matrix) {
  m_vertex.Transform(matrix);
  for (auto& c : m_children) c.Transform(matrix);
}

void C3DCursorVertex::ProjectAll(const C3DTransform& transform, int screen) {
  m_vertex.ProjectNormalized(transform, screen);
  m_vertex.ProjectPixel(transform, screen);
  for (auto& c : m_children) {
    c.ProjectNormalized(transform, screen);
    c.ProjectPixel(transform, screen);
  }
}

void C3DCursorVertex::DrawCross(CDC* dc, int screen) const {
  auto arm = [&](int a, int b) {
    dc->MoveTo(*m_children[static_cast<size_t>(a)].GetPixel(screen));
    dc->LineTo(*m_children[static_cast<size_t>(b)].GetPixel(screen));
  };
  // Screens 0 and 1 draw the x and y arms, screen 2 the x and z arms, and screen 3 the y and z
  // arms; any other number draws nothing, and child 6 is never drawn here.
  if (screen == 0 || screen == 1 || screen == 2) arm(0, 1);
  if (screen == 0 || screen == 1 || screen == 3) arm(2, 3);
  if (screen == 2 || screen == 3) arm(4, 5);
}

C3DCursor::C3DCursor()
    : m_anchor(std::make_unique<C3DCursorVertex>()),
      m_previous(std::make_unique<C3DCursorVertex>()),
      m_current(std::make_unique<C3DCursorVertex>()) {}

void C3DCursor::Place(const TVECTOR& boxMin, const TVECTOR& boxMax) {
  const TVECTOR centre((boxMin.x + boxMax.x) / 2, (boxMin.y + boxMax.y) / 2, (boxMin.z + boxMax.z) / 2);
  // The arms are a thirtieth of the box diagonal: a box from (0, 0, 0) to (3, 0, 4) has diagonal 5
  // and arms of about 0.167.
  m_size = (boxMax - boxMin).Length() * 0.033333335f;
  m_matrix.SetIdentity();
  for (auto* v : {&m_anchor, &m_previous, &m_current}) {
    *v = std::make_unique<C3DCursorVertex>();
    (*v)->SetCentre(centre, m_size);
    (*v)->TransformAll(m_matrix);
  }
}

void C3DCursor::Move(const TVECTOR& point, bool moveAnchor) {
  // The previous vertex copies the current centre before the current one moves; this is the cross
  // an erasing Draw redraws.
  m_previous->SetCentre(m_current->GetCentre(), m_size);
  m_current->SetCentre(point, m_size);
  if (moveAnchor) m_anchor->SetCentre(point, m_size);
  m_previous->TransformAll(m_matrix);
  m_current->TransformAll(m_matrix);
  m_anchor->TransformAll(m_matrix);
}

void C3DCursor::MoveOnScreen(const POINT32& pixel, int screen, const C3DTransform& transform, bool moveAnchor) {
  const TVECTOR anchor = *m_anchor->GetTransformed();
  // The plane through the anchor has normal y on screen 2, x on screen 3, and z on every other
  // screen.
  const TVECTOR normal = screen == 2 ? TVECTOR(0, 1, 0) : screen == 3 ? TVECTOR(1, 0, 0) : TVECTOR(0, 0, 1);
  TVECTOR anchorN;
  float w = 1.0f;
  transform.WorldToNormalized(anchor, anchorN, &w);
  TVECTOR n;
  // The pixel is unprojected at the anchor's normalized depth, which gives a world point on the
  // eye ray; if that fails, the cursor stays.
  if (!transform.PixelToNormalized(pixel, anchorN.z, n)) return;
  TVECTOR world;
  transform.NormalizedToWorld(n, w, world);
  // The eye is the origin of the view space.
  const TVECTOR eye = transform.GetInverseModelView().Transform(TVECTOR(0, 0, 0));
  const TVECTOR d = world - eye;
  const float nd = normal.Dot(d);
  if (IsZeroTol(nd)) return;
  // The point eye + d·t lies in the plane when normal·(eye + d·t − anchor) = 0. For example, eye
  // (0, 0, 10), d (1, 0, −5), normal z and anchor z = 0 give t = −10 / −5 = 2, so the cursor goes
  // to (2, 0, 0).
  const float t = normal.Dot(anchor - eye) / nd;
  Move(eye + d * t, moveAnchor);
}

void C3DCursor::Draw(CDC* dc, int screen, const C3DTransform& transform, bool erasePrevious) {
  const int oldMix = dc->SetROP2(R2_NOT);
  if (erasePrevious) {
    m_previous->ProjectAll(transform, screen);
    m_previous->DrawCross(dc, screen);
  }
  m_current->ProjectAll(transform, screen);
  m_current->DrawCross(dc, screen);
  dc->SetROP2(oldMix);
}

void CTransformer::SetCentre(const TVECTOR* p) {
  if (p)
    m_centre = *p;
  else
    m_centre.reset();
}

BOOL CTransformer::GetCentre(TVECTOR& out) const {
  if (!m_centre) return FALSE;
  out = *m_centre;
  return TRUE;
}

void CTransformer::SetStart(const TVECTOR& p) {
  m_start = p;
  // Only this sets m_started; SetCurrent(nullptr) clears the start but leaves IsStarted true until
  // Reset.
  m_started = 1;
}

BOOL CTransformer::GetStart(TVECTOR& out) const {
  if (!m_start) return FALSE;
  out = *m_start;
  return TRUE;
}

void CTransformer::SetCurrent(const TVECTOR* p) {
  m_previous = m_current;
  if (p) {
    m_current = *p;
  } else {
    m_current.reset();
    m_start.reset();
  }
}

BOOL CTransformer::GetCurrent(TVECTOR& out) const {
  if (!m_current) return FALSE;
  out = *m_current;
  return TRUE;
}

BOOL CTransformer::GetPrevious(TVECTOR& out) const {
  if (!m_previous) return FALSE;
  out = *m_previous;
  return TRUE;
}

BOOL CTransformer::GetValue(float& v) const {
  if (!m_value) return FALSE;
  v = *m_value;
  return TRUE;
}

BOOL CTransformer::GetVector(TVECTOR& v) const {
  if (!m_vector) return FALSE;
  v = *m_vector;
  return TRUE;
}

void CTransformer::Reset() { *this = CTransformer(); }

BOOL CTransformer::Pixel(const std::optional<TVECTOR>& p, const C3DTransform& t, POINT32& out) {
  if (!p) return FALSE;
  TVECTOR n;
  t.WorldToNormalized(*p, n);
  t.NormalizedToPixel(n, out);
  return TRUE;
}

void CTransformer::Draw(CDC* dc, const C3DTransform& transform, bool erasePrevious) const {
  POINT32 c, cur;
  if (!CentrePixel(transform, c) || !CurrentPixel(transform, cur)) return;
  const CPen oldPen = dc->SelectObject(CPen(PS_SOLID, 1, 0xFFFFFF));
  // XOR with white inverts the pixels, so drawing the previous line again removes it before the
  // new line is drawn.
  const int oldMix = dc->SetROP2(R2_XORPEN);
  POINT32 prev;
  if (erasePrevious && PreviousPixel(transform, prev)) {
    dc->MoveTo(c);
    dc->LineTo(prev);
  }
  dc->MoveTo(c);
  dc->LineTo(cur);
  dc->SetROP2(oldMix);
  dc->SelectObject(oldPen);
}
