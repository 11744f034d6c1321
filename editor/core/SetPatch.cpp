/*
 * Collects picked vertices, four at a time, into patch outlines. An open corner list grows with
 * each accepted pick; the fourth corner adds a tagPATCH record and moves the list to the finished
 * lists. StepBack undoes picks and reopens the last patch when the open list is empty. Each corner
 * keeps a world copy beside its vertex pointer, so ForgetVertices can drop the pointers while Draw
 * still projects the outlines.
 */
#include "SetPatch.h"

#include <vector>

#include "glview/DrawEngine.h"
#include "glview/Transform.h"
#include "glview/ViewVertex.h"

namespace {

constexpr COLORREF kOutlineColor = 0x0000FF;  // red
constexpr int kOutlineWidth = 2;

POINT32 PixelOf(const TVECTOR& world, const C3DTransform& t) {
  POINT32 p;
  t.ProjectPoint(world, tagTMATRIX(), p);
  return p;
}

// The sine of the angle at a between b and c is beyond the tolerance:
// the three points span a plane.
bool SpanPlane(const TVECTOR& a, const TVECTOR& b, const TVECTOR& c) {
  // The test runs in doubles, with the sine taken as |u × v| / (|u| |v|). For example, a (0, 0,
  // 0), b (1, 0, 0) and c (2, 0, 0) give a zero cross product, so no plane.
  const TVECTORD u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
  const double lu = u.Length(), lv = v.Length();
  // A leg of about zero length has no direction, so the points count as not spanning a plane.
  if (!IsBeyondTol(lu) || !IsBeyondTol(lv)) return false;
  return IsBeyondTol(u.Cross(v).Length() / (lu * lv));
}

}  // namespace

CSetPatch::~CSetPatch() { ClearCornerLists(); }

void CSetPatch::CreatePatchArray() { m_records = std::make_unique<CPatchPtrArray>(); }

void CSetPatch::ReleasePatchArray() { m_records.reset(); }

void CSetPatch::ClearCornerLists() {
  for (CCornerList* list : m_finished) delete list;
  m_finished.RemoveAll();
}

void CSetPatch::Append(CCornerList& list, const tagPATCH_CORNER& corner) {
  const int n = list.GetCount();
  list.SetAt(n, corner);
  list.SetCount(n + 1);
}

BOOL CSetPatch::Contains(const CGLViewVertex* vertex) const {
  // Only the open patch is searched, not the corners of finished patches.
  if (!m_open || vertex == nullptr) return FALSE;
  for (int i = 0; i < m_open->GetCount(); ++i)
    if (m_open->GetAt(i).vertex == vertex) return TRUE;
  return FALSE;
}

BOOL CSetPatch::IsUsableCorner(const TVECTOR& p) const {
  const int n = GetOpenCornerCount();
  for (int i = 0; i < n; ++i) {
    const TVECTOR& q = m_open->GetAt(i).world;
    // A point within tolerance of an open corner is refused as a duplicate.
    if (!IsBeyondTol((TVECTORD(p.x, p.y, p.z) - TVECTORD(q.x, q.y, q.z)).Length())) return FALSE;
  }
  // The new point must span a plane with every pair of open corners; with fewer than two corners
  // there is no pair to test.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (!SpanPlane(m_open->GetAt(i).world, m_open->GetAt(j).world, p)) return FALSE;
  return TRUE;
}

int CSetPatch::AddCorner(CGLViewVertex* vertex) {
  if (vertex == nullptr) return ADD_REFUSED;
  // The world position is copied at the pick, so later changes to the vertex do not move this
  // corner.
  const tagPATCH_CORNER corner{vertex, *vertex->GetTransformed()};
  if (!IsUsableCorner(corner.world)) return ADD_REFUSED;
  if (!m_open) m_open = std::make_unique<CCornerList>();
  Append(*m_open, corner);
  if (m_open->GetCount() < 4) return ADD_OPEN;

  if (!m_records) CreatePatchArray();
  const CCornerList& c = *m_open;
  m_records->Add(new tagPATCH(tagPATCH::FromPicked(c.GetAt(0).world, c.GetAt(1).world, c.GetAt(2).world,
                                                   c.GetAt(3).world)));
  m_finished.Add(m_open.release());
  m_open = std::make_unique<CCornerList>();
  // The rubber band of the finished patch ends here; SetHover starts the next one.
  m_bandEnd.reset();
  return ADD_COMPLETE;
}

BOOL CSetPatch::StepBack() {
  if (!m_open) return FALSE;
  if (m_open->GetCount() > 0) {
    m_open->SetCount(m_open->GetCount() - 1);
    return TRUE;
  }
  if (m_finished.GetSize() == 0) return FALSE;
  // Reopen the last patch with its first three corners; its record goes.
  const int last = m_finished.GetSize() - 1;
  // The finished list goes back into m_open, which owns it again, and the empty open list is
  // freed.
  m_open.reset(m_finished.GetAt(last));
  m_finished.RemoveAt(last);
  // The fourth corner becomes the band end, so the reopened outline still reaches it until the
  // next hover.
  m_bandEnd = std::make_unique<TVECTOR>(m_open->GetAt(m_open->GetCount() - 1).world);
  m_open->SetCount(m_open->GetCount() - 1);
  // The last record belongs to the last finished list, since AddCorner appends both together.
  if (m_records && m_records->GetSize() > 0) {
    const int r = m_records->GetSize() - 1;
    delete m_records->GetAt(r);
    m_records->RemoveAt(r);
  }
  return TRUE;
}

void CSetPatch::SetHover(CGLViewVertex* vertex) {
  m_hover = vertex;
  if (vertex != nullptr)
    m_bandEnd = std::make_unique<TVECTOR>(*vertex->GetTransformed());
  else
    m_bandEnd.reset();
}

void CSetPatch::ForgetVertices() {
  m_hover = nullptr;
  auto forget = [](CCornerList& list) {
    for (int i = 0; i < list.GetCount(); ++i) list.ElementAt(i).vertex = nullptr;
  };
  if (m_open) forget(*m_open);
  for (CCornerList* list : m_finished) forget(*list);
}

void CSetPatch::Draw(IGLViewDrawEngine2D* engine2D, int screen, const C3DTransform& transform) const {
  CScopedPen pen(engine2D, kOutlineWidth, kOutlineColor);
  CScopedBrush brush(engine2D, FALSE, 0);
  std::vector<POINT32> points;
  if (GetOpenCornerCount() > 0) {
    for (int i = 0; i < m_open->GetCount(); ++i) points.push_back(PixelOf(m_open->GetAt(i).world, transform));
    // The band end extends the open outline to the hovered vertex.
    if (m_bandEnd) points.push_back(PixelOf(*m_bandEnd, transform));
    engine2D->DrawPolygon(points.data(), static_cast<int>(points.size()));
  }
  for (const CCornerList* list : m_finished) {
    points.clear();
    for (int i = 0; i < list->GetCount(); ++i) points.push_back(PixelOf(list->GetAt(i).world, transform));
    engine2D->DrawPolygon(points.data(), static_cast<int>(points.size()));
  }
}
