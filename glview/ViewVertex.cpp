/*
 * Implements the display vertex: where its position lives, the optional record beside it,
 * projection onto each screen, moves made in transformed space, and drawing of its mark. The
 * position points either at caller-given storage or at the owned copy inside the rare record,
 * which also holds any mark. Normalized projection and SetNormalized stamp a process-wide
 * generation counter so that caches over normalized corners see the change; pixel projection does
 * not stamp. Marks are projected through the draw engine and drawn by helpers that restore
 * whatever pen, brush or text attributes they replace.
 */
#include "glview/ViewVertex.h"

#include <atomic>
#include <cstring>
#include <new>

#include "glview/DrawEngine.h"
#include "glview/Transform.h"
#include "glview/VertexBuffer.h"
#include "platform/Exceptions.h"

namespace {

// Pixel arithmetic near the int range saturates instead of overflowing.
int32_t Offset(int32_t v, int64_t d) { return GLViewSaturateToInt(static_cast<double>(v) + static_cast<double>(d)); }

// The half-size is split so odd sizes put the extra pixel on the right and bottom: size 5 gives
// p-2 to p+3, size 4 gives p-2 to p+2.
void DrawSquare(IGLViewDrawEngine2D* e2d, const POINT32& p, const tagGLVIEW_VERTEX_MARK& mark) {
  int64_t s = mark.size;
  RECT32 r = {Offset(p.x, -(s / 2)), Offset(p.y, -(s / 2)), Offset(p.x, s / 2 + s % 2), Offset(p.y, s / 2 + s % 2)};
  tagGLVIEW_PEN pen, oldPen;
  if (!e2d->CreatePen(1, static_cast<COLORREF>(mark.attributes[0]), pen)) return;
  tagGLVIEW_BRUSH brush, oldBrush;
  // The pen already exists here, so a failed brush deletes it before returning.
  if (!e2d->CreateBrush(FALSE, 0, brush)) {
    e2d->DeletePen(pen);
    return;
  }
  e2d->SelectPen(pen, &oldPen);
  e2d->SelectBrush(brush, &oldBrush);
  e2d->DrawRectangle(r);
  // The previous pen and brush go back in before the new ones are deleted, so the engine is never
  // left with a deleted object selected.
  e2d->SelectPen(oldPen, nullptr);
  e2d->SelectBrush(oldBrush, nullptr);
  e2d->DeleteBrush(brush);
  e2d->DeletePen(pen);
}

void DrawCross(IGLViewDrawEngine2D* e2d, const POINT32& p, const tagGLVIEW_VERTEX_MARK& mark) {
  // Both diagonals run from p-h to p+h; for size 5, h is 2 and the odd pixel is dropped.
  int64_t h = mark.size / 2;
  tagGLVIEW_PEN pen, oldPen;
  if (!e2d->CreatePen(1, static_cast<COLORREF>(mark.attributes[0]), pen)) return;
  e2d->SelectPen(pen, &oldPen);
  e2d->DrawLine(Offset(p.x, -h), Offset(p.y, -h), Offset(p.x, h), Offset(p.y, h));
  e2d->DrawLine(Offset(p.x, h), Offset(p.y, -h), Offset(p.x, -h), Offset(p.y, h));
  e2d->SelectPen(oldPen, nullptr);
  e2d->DeletePen(pen);
}

void DrawLabel(IGLViewDrawEngine2D* e2d, const POINT32& p, const tagGLVIEW_VERTEX_MARK& mark) {
  // The mark's text may fill its whole array with no terminator, so it is copied into a buffer one
  // byte longer.
  char text[sizeof mark.text + 1];
  std::memcpy(text, mark.text, sizeof mark.text);
  text[sizeof mark.text] = '\0';  // a record filled to the brim still ends
  e2d->SelectFont(mark.font);
  int32_t previous[4];
  e2d->SetTextAttributes(mark.attributes, previous);
  e2d->DrawText(p.x, p.y, text, nullptr, nullptr);
  e2d->SetTextAttributes(previous, nullptr);
}

}  // namespace

CGLViewVertex& CGLViewVertex::operator=(CGLViewVertex&& other) noexcept {
  if (this == &other) return *this;
  m_tag = other.m_tag;
  // The multi bit stays that of this object because GetNormalized and GetPixel use it to reach
  // fields only a CGLViewMultiVertex has.
  m_flags = (other.m_flags & ~kMultiBit) | (m_flags & kMultiBit);
  // Because the record moves with the unique_ptr below, the owned copy keeps its address.
  m_position = other.m_position;  // an owned copy moves with its record
  m_transformed = other.m_transformed;
  m_normalized = other.m_normalized;
  m_pixel = other.m_pixel;
  m_owner = other.m_owner;
  m_userData = other.m_userData;
  m_rare = std::move(other.m_rare);
  // Cleared so that the moved-from vertex no longer points into a record it has lost.
  other.m_position = nullptr;
  return *this;
}

CGLViewVertex::Rare& CGLViewVertex::RareRecord() {
  if (!m_rare) m_rare = Allocate<Rare>();
  return *m_rare;
}

void CGLViewVertex::SetPosition(const TVECTOR& p, void* userData) {
  // Only a vertex with no position yet gets the owned copy; otherwise the write goes through
  // whatever storage the pointer already names.
  if (m_position == nullptr) {
    Rare& rare = RareRecord();
    m_position = &rare.owned;
  }
  *m_position = p;
  m_userData = userData;
}

void CGLViewVertex::SetPositionRef(TVECTOR* ref, void* userData) {
  // A record holding a mark is kept, so the mark survives; its owned copy simply goes unused.
  if (OwnsPosition() && !m_rare->hasMark) m_rare.reset();
  m_position = ref;
  m_userData = userData;
}

void CGLViewVertex::SetMark(const tagGLVIEW_VERTEX_MARK& mark) {
  Rare& rare = RareRecord();
  rare.mark = mark;
  rare.hasMark = true;
}

void CGLViewVertex::Transform(const tagTMATRIX& matrix) {
  // Without a position, the transformed point keeps its old value.
  if (const TVECTOR* p = GetPosition()) m_transformed = matrix.Transform(*p);
}

namespace {
std::atomic<uint64_t> g_displayGeneration{0};
}  // namespace

uint64_t GLViewDisplayGeneration() { return g_displayGeneration.load(std::memory_order_relaxed); }

void GLViewStampDisplayGeneration() {
  // One writer thread: a plain increment, no locked read-modify-write.
  g_displayGeneration.store(g_displayGeneration.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CGLViewVertex::SetNormalized(int screen, const TVECTOR& n) {
  *MutableNormalized(screen) = n;
  GLViewStampDisplayGeneration();
}

void CGLViewVertex::ProjectNormalizedUnstamped(const C3DTransform& transform, int screen) {
  transform.WorldToNormalized(m_transformed, *MutableNormalized(screen));
}

void CGLViewVertex::ProjectNormalized(const C3DTransform& transform, int screen) {
  ProjectNormalizedUnstamped(transform, screen);
  GLViewStampDisplayGeneration();
}

void CGLViewVertex::ProjectPixel(const C3DTransform& transform, int screen) {
  // Reads the stored normalized point, so ProjectNormalized must run first for this screen.
  transform.NormalizedToPixel(*GetNormalized(screen), *GetPixel(screen));
}

void CGLViewVertex::SetTransformedPosition(const TVECTOR& p) {
  tagTMATRIX identity;
  const tagTMATRIX& m = m_owner ? *m_owner->GetMatrixPtr() : identity;
  const tagTMATRIX& inv = m_owner ? *m_owner->GetInverseMatrixPtr() : identity;
  // The position is set through the inverse, then Transform recomputes the transformed point from
  // it, which gives back p.
  SetPosition(inv.Transform(p), m_userData);
  Transform(m);
}

void CGLViewVertex::MoveBy(const TVECTOR& v) {
  const TVECTOR* p = GetPosition();
  if (p == nullptr) return;
  tagTMATRIX identity;
  const tagTMATRIX& m = m_owner ? *m_owner->GetMatrixPtr() : identity;
  const tagTMATRIX& inv = m_owner ? *m_owner->GetInverseMatrixPtr() : identity;
  // The displacement is taken into buffer coordinates by the inverse and added to the position,
  // keeping the user data.
  SetPosition(*p + inv.TransformVector(v), m_userData);
  Transform(m);
}

void CGLViewVertex::DrawMark(IGLViewDrawEngine* engine, IGLViewDrawEngine2D* engine2D, const tagTMATRIX& matrix,
                             IGLViewScreen* screen) const {
  const TVECTOR* position = GetPosition();
  const tagGLVIEW_VERTEX_MARK* mark = GetMark();
  if (mark == nullptr || position == nullptr) return;
  POINT32 p;
  // A point the engine cannot project, or an unknown mark kind, draws nothing.
  if (!engine->ProjectPoint(*position, matrix, screen, p)) return;
  switch (mark->kind) {
    case GLVM_TEXT: DrawLabel(engine2D, p, *mark); break;
    case GLVM_SQUARE: DrawSquare(engine2D, p, *mark); break;
    case GLVM_CROSS: DrawCross(engine2D, p, *mark); break;
    default: break;
  }
}
